// The search exactly as its rules read, kept plain and slow on purpose: the
// oracle that the real, streaming search is compared against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/search_settings.h"

namespace lodwen::reference {

// The line rules one by one, as the report applies them to each line. The
// search has its own fast forms of them; these are the ones it is held to.

// Lines end at CR LF, a lone LF or a lone CR; the first NUL ends the text.
std::vector<std::string> SplitLines(const std::string& bytes);
// Drops every byte 0x00-0x20 from both ends.
std::string TrimBlanks(const std::string& s);
// ASCII a-z to A-Z, every other byte unchanged.
std::string FoldUpper(const std::string& s);
// 1-based position of the first occurrence of `needle`, 0 for none or when
// either string is empty.
std::size_t FindBytes(const std::string& needle, const std::string& haystack);

// One input file: its entry name and its bytes, or nothing when it cannot be
// opened.
struct File {
  std::string name;
  std::optional<std::string> bytes;
};

// The report, or nothing when a file cannot be opened; `held` changes as the
// program's held settings do.
std::optional<std::string> BuildReport(SearchSettings& held, const std::vector<File>& files,
                                       const std::string& header);

}  // namespace lodwen::reference
