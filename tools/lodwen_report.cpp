// lodwen-report: the batch search of the desktop program, for the terminal.
// Writes the report's bytes to standard output exactly as the Windows
// program's clipboard text receives them, or with --utf8 the text the Linux
// program puts on the clipboard.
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

constexpr const char* kUsage =
    "usage: lodwen-report [--settings=FILE] [--key=KEY] [--moji] [--line] [--cmt] [--utf8]\n"
    "                     [--] PATH...\n"
    "\n"
    "Searches every PATH line by line for the key and prints the report that\n"
    "Lodwen puts on the clipboard: its bytes as they are, or with --utf8 as\n"
    "the Linux program gives it.\n"
    "\n"
    "  --settings=FILE  start from the settings in FILE (a lodwen.ini)\n"
    "  --key=KEY        the keyword, byte for byte (may be empty)\n"
    "  --moji           letter case matters\n"
    "  --line           report only the number of matching lines per file\n"
    "  --cmt            skip lines whose first non-blank byte is '\n"
    "  --utf8           read each file in its encoding (UTF-8, UTF-16 with its\n"
    "                   mark, else Shift-JIS), look for the key in that encoding,\n"
    "                   and print the report as UTF-8 text\n"
    "  --help           show this text\n";

struct Options {
  std::string settingsFile;
  bool haveSettings = false;
  std::string key;
  bool haveKey = false;
  bool moji = false, line = false, cmt = false, utf8 = false;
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
    } else if (arg == "--moji") {
      options.moji = true;
    } else if (arg == "--line") {
      options.line = true;
    } else if (arg == "--cmt") {
      options.cmt = true;
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (valued("--key", options.key, options.haveKey) ||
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
      std::fputs(kUsage, stdout);
      return 0;
    case Parsed::kUsageError:
      std::fputs(kUsage, stderr);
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
  settings.moji |= options.moji;
  settings.line |= options.line;
  settings.cmt |= options.cmt;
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
  } catch (const std::exception& error) {
    // The system cannot convert text (--utf8 without a CP932 converter).
    std::fprintf(stderr, "lodwen-report: %s\n", error.what());
    return 1;
  }
  return 0;
}
