#include "reference_report.h"

namespace lodwen::reference {

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\0') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\0' && bytes[i] != '\n' && bytes[i] != '\r') {
      line += bytes[i];
      ++i;
    }
    lines.push_back(line);
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return lines;
}

std::string TrimBlanks(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= 0x20) --last;
  return s.substr(first, last - first);
}

std::string FoldUpper(const std::string& s) {
  std::string out;
  for (char c : s) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  return out;
}

std::size_t FindBytes(const std::string& needle, const std::string& haystack) {
  if (needle.empty() || haystack.empty() || needle.size() > haystack.size()) return 0;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = haystack[start + k] == needle[k];
    if (same) return start + 1;
  }
  return 0;
}

std::optional<std::string> BuildReport(SearchSettings& held, const std::vector<File>& files,
                                       const std::string& header) {
  std::string report = header + held.key + "\r\n";
  for (const File& file : files) {
    std::size_t count = 0;
    if (!file.bytes) return std::nullopt;
    const std::vector<std::string> lines = SplitLines(*file.bytes);
    if (!held.moji) held.key = FoldUpper(held.key);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      std::string w = TrimBlanks(lines[j]);
      if (!held.moji) w = FoldUpper(w);
      for (char& c : w) {
        if (c == '\t') c = ' ';
      }
      if (held.cmt && !w.empty() && w[0] == '\'') continue;
      if (FindBytes(held.key, w) == 0) continue;
      if (held.line) {
        ++count;
      } else {
        report += file.name + "\t" + std::to_string(j + 1) + "\t" + TrimBlanks(lines[j]) + "\r\n";
      }
    }
    if (held.line) report += file.name + "\t" + std::to_string(count) + "\r\n";
  }
  return report;
}

}  // namespace lodwen::reference
