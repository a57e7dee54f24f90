#pragma once

#include <string>

namespace lodwen {

// The four persisted settings.
struct SearchSettings {
  std::string key;    // the keyword, raw bytes
  bool moji = false;  // letter case matters
  bool line = false;  // report only the count of matching lines per file
  bool cmt = false;   // lines whose first non-blank byte is "'" are not searched

  bool operator==(const SearchSettings&) const = default;
};

}  // namespace lodwen
