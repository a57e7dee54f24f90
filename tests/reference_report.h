// The search exactly as its rules read, kept plain and slow on purpose: the
// oracle that the real, streaming search is compared against.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/search_settings.h"

namespace lodwen::reference {

std::vector<std::string> SplitLines(const std::string& bytes);
std::string TrimBlanks(const std::string& s);
std::string FoldUpper(const std::string& s);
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
