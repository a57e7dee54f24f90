// lodwen-report: the batch search of the desktop program, for the terminal.
// Writes the report's bytes to standard output exactly as the Windows
// program's clipboard text receives them, or with --utf8 the text the Linux
// program puts on the clipboard.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_control.h"
#include "search/report.h"
#include "search/report_text.h"
#include "settings/settings_file.h"
#include "tools/report_host.h"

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
                      "                     [--] PATH...\n"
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
  std::vector<std::string> paths;
};

enum class Parsed { kRun, kHelp, kUsageError };

Parsed ParseOptions(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.paths.emplace_back(arg);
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
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      return Parsed::kHelp;
    } else if (flag != nullptr) {
      options.raised.*flag->member = true;
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (valued(kKeyOption, options.key, options.haveKey) ||
               valued("--settings", options.settingsFile, options.haveSettings)) {
    } else {
      std::fprintf(stderr, "lodwen-report: unknown option %s\n", argv[i]);
      return Parsed::kUsageError;
    }
  }
  if (options.paths.empty()) {
    std::fprintf(stderr, "lodwen-report: no PATH given\n");
    return Parsed::kUsageError;
  }
  return Parsed::kRun;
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
    case Parsed::kUsageError:
      std::fputs(Usage().c_str(), stderr);
      return 2;
    case Parsed::kRun:
      break;
  }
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
    lodwen::Report built =
        lodwen::BuildReport(settings, options.paths, host.files(), header, encodings);
    const lodwen::ByteBuffer report = options.utf8
                                          ? lodwen::ReportUtf8(std::move(built), host.converter())
                                          : std::move(built.bytes);
    if (!lodwen::ReportHost::WriteOut(report)) {
      std::fprintf(stderr, "lodwen-report: cannot write the report: %s\n", std::strerror(errno));
      return 1;
    }
  } catch (const lodwen::Error& error) {
    std::fprintf(stderr, "%s\n", lodwen::ErrorBoxText(error.what()).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    // A report larger than the memory allowed: say so plainly, print nothing.
    std::fputs("lodwen-report: not enough memory for the report\n", stderr);
    return 1;
  } catch (...) {
    // A library's what() is English and names a type, not what went wrong:
    // the program's own words, as the desktop programs show them.
    std::fprintf(stderr, "%s\n", lodwen::ErrorBoxText(host.texts().unexpectedError).c_str());
    return 1;
  }
  return 0;
}
