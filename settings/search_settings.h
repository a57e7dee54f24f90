// The persisted settings, and each one's row: the one place that says what a
// setting is called in the settings file and on lodwen-report's command line.
// The settings file, lodwen-report and the fuzzers walk these rows; both
// windows find each check box's setting in the layout table
// (app/settings_window.h), which holds its caption and its place.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace lodwen {

struct SearchSettings {
  std::string key;  // the keyword, raw bytes
  bool moji = false;
  bool line = false;
  bool cmt = false;

  bool operator==(const SearchSettings&) const = default;
};

// The keyword: the settings file's "key", lodwen-report's --key=KEY.
inline constexpr std::string_view kKeyName = "key";

// A setting that is on or off: a check box in the window. The settings file
// holds it as a whole number (not 0: on), written as "1" or "0";
// lodwen-report's "--" + name turns it on over what the settings file says.
struct FlagSetting {
  std::string_view name;
  bool SearchSettings::*member;
  std::string_view help;  // what it means, as lodwen-report's usage says it
};

// In the order the settings file is written, after the keyword.
inline constexpr std::array<FlagSetting, 3> kFlagSettings{{
    {"moji", &SearchSettings::moji, "letter case matters"},
    {"line", &SearchSettings::line, "report only the number of matching lines per file"},
    {"cmt", &SearchSettings::cmt, "skip lines whose first non-blank byte is '"},
}};

}  // namespace lodwen
