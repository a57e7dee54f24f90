#include "search/text_rules.h"

#include <algorithm>

namespace lodwen {

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  const std::size_t end = bytes.size();
  while (at < end && bytes[at] != '\0') {
    std::size_t stop = at;
    while (stop < end && bytes[stop] != '\0' && bytes[stop] != '\n' && bytes[stop] != '\r') ++stop;
    lines.emplace_back(bytes.substr(at, stop - at));
    at = stop;
    if (at < end && bytes[at] == '\r') ++at;
    if (at < end && bytes[at] == '\n') ++at;
  }
  return lines;
}

std::string_view TrimmedView(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && IsBlank(static_cast<unsigned char>(s[first]))) ++first;
  while (last > first && IsBlank(static_cast<unsigned char>(s[last - 1]))) --last;
  return s.substr(first, last - first);
}

std::string TrimBlanks(std::string_view s) {
  return std::string(TrimmedView(s));
}

std::string FoldUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  return out;
}

std::size_t FindBytes(std::string_view needle, std::string_view haystack) {
  if (needle.empty() || haystack.empty()) return 0;
  auto at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace lodwen
