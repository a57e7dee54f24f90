// lodwen-report: the batch search of the desktop program, for the terminal.
// Writes the report's bytes to standard output exactly as the Windows
// program's clipboard text receives them, or with --utf8 the text the Linux
// program puts on the clipboard.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_control.h"
#include "host/report_host.h"
#include "search/read_ahead.h"
#include "search/report.h"
#include "settings/settings_file.h"

namespace {

const std::string kKeyOption = "--" + std::string(lodwen::kKeyName);

// The usage text; the settings' options come from their rows, the rest is
// lodwen-report's own.
std::string Usage() {
  const std::string key = kKeyOption + "=KEY";
  std::string flags;
  for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) {
    flags += " [--" + std::string(flag.name) + "]";
  }
  // An option and what it does, the words starting in one column.
  const auto line = [](std::string_view option, std::string_view help) {
    std::string text = "  " + std::string(option);
    text.resize(std::max<std::size_t>(text.size() + 1, 19), ' ');
    return text + std::string(help) + "\n";
  };
  std::string usage = "usage: lodwen-report [--settings=FILE] [" + key + "]" + flags +
                      " [--utf8]\n"
                      "                     [--files-from=LIST [-0]] [--] PATH...\n"
                      "       lodwen-report --version\n"
                      "\n"
                      "Searches every PATH line by line for the key and prints the report that\n"
                      "Lodwen puts on the clipboard: its bytes as they are, or with --utf8 as\n"
                      "the Linux program gives it.\n"
                      "\n";
  usage += line("--settings=FILE", "start from the settings in FILE (a lodwen.ini)");
  usage += line(key, "the keyword, byte for byte (may be empty)");
  for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) {
    usage += line("--" + std::string(flag.name), flag.help);
  }
  usage += line("--utf8", "read each file in its encoding (UTF-8, UTF-16 with its");
  usage +=
      "                   mark, else Shift-JIS), look for the key in that encoding,\n"
      "                   and print the report as UTF-8 text\n";
  usage +=
      "  --files-from=LIST\n"
      "                   also search the paths listed in LIST, one a line (a CR\n"
      "                   before the LF dropped, empty lines skipped), in its place\n"
      "                   among the PATHs; LIST - is standard input\n";
  usage += line("-0", "the lists' paths end with a NUL byte instead, kept exact");
  usage += line("--version", "show the version");
  usage += line("--help", "show this text");
  return usage;
}

struct Options {
  std::string settingsFile;
  bool haveSettings = false;
  std::string key;
  bool haveKey = false;
  lodwen::SearchSettings raised;  // the flags whose options were given
  bool utf8 = false;
  // The paths, and where a list of them comes from: each list's paths take
  // its place among the others, as if they had been typed there.
  struct Source {
    std::string text;
    bool list = false;
  };
  std::vector<Source> sources;
  bool nulSeparated = false;
};

enum class Parsed { kRun, kHelp, kVersion, kUsageError };

const char kStandardInput[] = "-";

Parsed ParseOptions(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || (arg.size() < 2 && arg != kStandardInput) || arg[0] != '-') {
      options.sources.push_back({std::string(arg)});
      continue;
    }
    const auto flag = [&] {
      for (const lodwen::FlagSetting& setting : lodwen::kFlagSettings) {
        if (arg.substr(0, 2) == "--" && arg.substr(2) == setting.name) return &setting;
      }
      return static_cast<const lodwen::FlagSetting*>(nullptr);
    }();
    // An option that takes a value, as --name=VALUE or --name VALUE.
    auto valued = [&](std::string_view name, std::string& value, bool& given) {
      if (arg.substr(0, name.size()) != name) return false;
      const std::string_view rest = arg.substr(name.size());
      if (rest.empty()) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
      } else if (rest[0] == '=') {
        value = std::string(rest.substr(1));
      } else {
        return false;
      }
      given = true;
      return true;
    };
    std::string list;
    bool listGiven = false;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == kStandardInput) {
      // Scripts expect "-" to be standard input, and a report needs a name
      // for every entry: refuse rather than open a file of that name.
      std::fprintf(stderr,
                   "lodwen-report: \"-\" is not a path here: give a list of paths on standard "
                   "input with --files-from=-, or a file named - after --\n");
      return Parsed::kUsageError;
    } else if (arg == "--help") {
      return Parsed::kHelp;
    } else if (arg == "--version") {
      return Parsed::kVersion;
    } else if (arg == "-0") {
      options.nulSeparated = true;
    } else if (flag != nullptr) {
      options.raised.*flag->member = true;
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (valued(kKeyOption, options.key, options.haveKey) ||
               valued("--settings", options.settingsFile, options.haveSettings)) {
    } else if (valued("--files-from", list, listGiven)) {
      if (list == kStandardInput &&
          std::any_of(options.sources.begin(), options.sources.end(), [](const auto& source) {
            return source.list && source.text == kStandardInput;
          })) {
        std::fprintf(stderr, "lodwen-report: standard input can be read only once\n");
        return Parsed::kUsageError;
      }
      options.sources.push_back({list, true});
    } else {
      lodwen::ReportHost::WriteError("lodwen-report: unknown option " + std::string(argv[i]));
      return Parsed::kUsageError;
    }
  }
  const bool anyList = std::any_of(options.sources.begin(), options.sources.end(),
                                   [](const Options::Source& source) { return source.list; });
  if (options.nulSeparated && !anyList) {
    std::fprintf(stderr, "lodwen-report: -0 is for --files-from\n");
    return Parsed::kUsageError;
  }
  // An empty list is a search of no files, not a mistake: a script whose
  // "find" found nothing still gets a report.
  if (options.sources.empty()) {
    std::fprintf(stderr, "lodwen-report: no PATH given\n");
    return Parsed::kUsageError;
  }
  return Parsed::kRun;
}

// The paths of a list, in order. Lines end at LF, a CR before it is
// dropped (a list written on Windows works everywhere; a name that really
// ends in CR needs -0), and an empty entry (the end of the last line, a
// blank line) names nothing. A NUL inside a line would cut the path short
// when the file is opened, so such a list is refused.
std::optional<std::vector<std::string>> SplitList(std::string_view bytes, bool nulSeparated,
                                                  const std::string& name) {
  std::vector<std::string> paths;
  const char end = nulSeparated ? '\0' : '\n';
  std::size_t lineNumber = 0;
  while (!bytes.empty()) {
    ++lineNumber;
    const std::size_t stop = std::min(bytes.find(end), bytes.size());
    std::string_view path = bytes.substr(0, stop);
    bytes.remove_prefix(std::min(stop + 1, bytes.size()));
    if (!nulSeparated) {
      if (!path.empty() && path.back() == '\r') path.remove_suffix(1);
      if (path.find('\0') != std::string_view::npos) {
        lodwen::ReportHost::WriteError("lodwen-report: line " + std::to_string(lineNumber) +
                                       " of the list " + name +
                                       " holds a NUL byte; a list of NUL-separated paths "
                                       "needs -0");
        return std::nullopt;
      }
    }
    if (!path.empty()) paths.emplace_back(path);
  }
  return paths;
}

// Every path to search, the lists read and put in their places; nothing,
// with the reason on standard error, when a list cannot be read.
std::optional<std::vector<std::string>> PathsOf(const Options& options) {
  std::vector<std::string> paths;
  for (const Options::Source& source : options.sources) {
    if (!source.list) {
      paths.push_back(source.text);
      continue;
    }
    const std::string name = source.text == kStandardInput ? "(standard input)" : source.text;
    const std::optional<std::string> bytes = lodwen::ReportHost::ReadList(source.text);
    if (!bytes) {
      lodwen::ReportHost::WriteError("lodwen-report: cannot read the list " + name + ": " +
                                     std::strerror(errno));
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> listed = SplitList(*bytes, options.nulSeparated, name);
    if (!listed) return std::nullopt;
    paths.insert(paths.end(), std::make_move_iterator(listed->begin()),
                 std::make_move_iterator(listed->end()));
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> items = lodwen::ReportHost::CommandLine(argc, argv);
  std::vector<char*> itemPointers;
  for (std::string& item : items) itemPointers.push_back(item.data());
  itemPointers.push_back(nullptr);
  argc = static_cast<int>(items.size());
  argv = itemPointers.data();

  Options options;
  switch (ParseOptions(argc, argv, options)) {
    case Parsed::kHelp:
      std::fputs(Usage().c_str(), stdout);
      return 0;
    case Parsed::kVersion:
      std::fputs("lodwen-report " LODWEN_VERSION "\n", stdout);
      return 0;
    case Parsed::kUsageError:
      std::fputs(Usage().c_str(), stderr);
      return 2;
    case Parsed::kRun:
      break;
  }
  const std::optional<std::vector<std::string>> paths = PathsOf(options);
  if (!paths) return 1;
  lodwen::ReportHost host;
  lodwen::SearchSettings settings;
  if (options.haveSettings)
    settings = lodwen::LoadSettings(lodwen::ReportHost::SettingsFile(options.settingsFile),
                                    host.profile());
  if (options.haveKey) settings.key = options.key;
  for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) {
    settings.*flag.member |= options.raised.*flag.member;
  }
  try {
    const std::string_view header = host.texts().reportHeader;
    const lodwen::ReportEncodings encodings =
        options.utf8 ? lodwen::ReportEncodings{lodwen::FileEncodings::kFollowed, host.encoding(),
                                               &host.converter()}
                     : lodwen::ReportEncodings{};
    lodwen::ReadAheadFiles files(host.files(), *paths);
    const lodwen::Report report = lodwen::BuildReport(settings, *paths, files, header, encodings);
    if (!lodwen::ReportHost::WriteOut(report.text)) {
      std::fprintf(stderr, "lodwen-report: cannot write the report: %s\n", std::strerror(errno));
      return 1;
    }
  } catch (const lodwen::Error& error) {
    lodwen::ReportHost::WriteError(lodwen::ErrorBoxText(error.what()));
    return 1;
  } catch (const std::bad_alloc&) {
    // A report larger than the memory allowed: say so plainly, print nothing.
    std::fputs("lodwen-report: not enough memory for the report\n", stderr);
    return 1;
  } catch (...) {
    // A library's what() is English and names a type, not what went wrong:
    // the program's own words, as the desktop programs show them.
    lodwen::ReportHost::WriteError(lodwen::ErrorBoxText(host.texts().unexpectedError));
    return 1;
  }
  return 0;
}
