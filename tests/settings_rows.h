// The tests' side of the settings' rows (settings/search_settings.h): the
// combinations of flags a differential test runs and the lines a save
// writes, both built from the rows, so that a new setting is searched with
// and saved by these tests without any of them naming it. The saved file's
// exact bytes are written out by hand once, in settings_file_test.cpp, which
// also holds SavedLines to them.
#pragma once

#include <string>
#include <vector>

#include "settings/search_settings.h"
#include "settings/settings_file.h"

namespace lodwen::rows {

// Every combination of the flags, 2^n of them, each with `key`.
inline std::vector<SearchSettings> EveryFlagCombination(const std::string& key = {}) {
  std::vector<SearchSettings> all;
  for (unsigned bits = 0; bits < (1u << kFlagSettings.size()); ++bits) {
    SearchSettings settings{.key = key};
    for (std::size_t i = 0; i < kFlagSettings.size(); ++i) {
      settings.*kFlagSettings[i].member = ((bits >> i) & 1) != 0;
    }
    all.push_back(settings);
  }
  return all;
}

// The flags as a failure message names them: "moji 1 line 0 cmt 1".
inline std::string DescribeFlags(const SearchSettings& settings) {
  std::string text;
  for (const FlagSetting& flag : kFlagSettings) {
    if (!text.empty()) text += ' ';
    text += std::string(flag.name) + (settings.*flag.member ? " 1" : " 0");
  }
  return text;
}

// The flags' lines a save writes, in the rows' order, each ended by CR LF.
inline std::string SavedFlagLines(const SearchSettings& settings) {
  std::string lines;
  for (const FlagSetting& flag : kFlagSettings) {
    lines += std::string(flag.name) + (settings.*flag.member ? "=1\r\n" : "=0\r\n");
  }
  return lines;
}

// The keyword's line, then the flags': what a save writes into the settings'
// section of a file that has none of them yet. The key must hold no line
// break (a save cuts it there).
inline std::string SavedLines(const SearchSettings& settings) {
  return std::string(kKeyName) + "=" + settings.key + "\r\n" + SavedFlagLines(settings);
}

// A settings file that a save made where there was none.
inline std::string SavedFile(const SearchSettings& settings) {
  return "[" + std::string(kSettingsSection) + "]\r\n" + SavedLines(settings);
}

}  // namespace lodwen::rows
