#include "reference_report.h"

#include <cstdint>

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

namespace {

// Whether a line is reported under the held settings: trimmed, folded when
// case does not matter, its TABs read as blanks, passed over as a comment
// when asked, and holding `key` (folded as the line is).
bool LineMatches(const std::string& line, const std::string& key, const SearchSettings& held) {
  std::string w = TrimBlanks(line);
  if (!held.moji) w = FoldUpper(w);
  for (char& c : w) {
    if (c == '\t') c = ' ';
  }
  if (held.cmt && !w.empty() && w[0] == '\'') return false;
  return FindBytes(key, w) != 0;
}

}  // namespace

std::optional<std::string> BuildReport(SearchSettings& held, const std::vector<File>& files,
                                       const std::string& header) {
  std::string report = header + held.key + "\r\n";
  for (const File& file : files) {
    std::size_t count = 0;
    if (!file.bytes) return std::nullopt;
    const std::vector<std::string> lines = SplitLines(*file.bytes);
    if (!held.moji) held.key = FoldUpper(held.key);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (!LineMatches(lines[j], held.key, held)) continue;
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

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at bytes[i] (its code point
// worked out and checked), 0 when none starts there.
std::size_t SequenceLength(const std::string& bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char c = byte(i);
  std::size_t length;
  std::uint32_t point, least;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    length = 2, point = c & 0x1Fu, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, point = c & 0x0Fu, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, point = c & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3Fu);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// The length of the character at bytes[i] in code page 932 or UTF-16.
std::size_t CharLength(const std::string& bytes, std::size_t i, TextEncoding from) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  if (from == TextEncoding::kCp932) {
    const unsigned char c = byte(i);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead || i + 1 >= bytes.size()) return 1;
    const unsigned char d = byte(i + 1);
    return (d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFC) ? 2 : 1;
  }
  const auto unit = [&](std::size_t k) {
    return from == TextEncoding::kUtf16Le ? byte(k) + 256 * byte(k + 1)
                                          : 256 * byte(k) + byte(k + 1);
  };
  if (i + 2 > bytes.size()) return 1;
  if (unit(i) >= 0xD800 && unit(i) <= 0xDBFF && i + 4 <= bytes.size() && unit(i + 2) >= 0xDC00 &&
      unit(i + 2) <= 0xDFFF) {
    return 4;
  }
  return 2;
}

// The key's form in code page 932, when it converts there and back exactly.
std::optional<std::string> Cp932Form(const std::string& key, TextConverter& converter) {
  std::string form, back;
  if (!converter.Convert(key, TextEncoding::kUtf8, TextEncoding::kCp932, form) ||
      !converter.Convert(form, TextEncoding::kCp932, TextEncoding::kUtf8, back) || back != key) {
    return std::nullopt;
  }
  return form;
}

}  // namespace

std::string ValidUtf8(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = SequenceLength(bytes, i);
    if (length == 0) {
      out += kReplacement;
      ++i;
    } else {
      out += bytes.substr(i, length);
      i += length;
    }
  }
  return out;
}

bool IsUtf8UpToNul(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\0'));
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string DecodeChars(const std::string& bytes, TextEncoding from, TextConverter& converter) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = CharLength(bytes, i, from);
    if (!converter.Convert(bytes.substr(i, length), from, TextEncoding::kUtf8, out)) {
      out += kReplacement;
    }
    i += length;
  }
  return out;
}

std::optional<std::string> FollowedReport(SearchSettings& held, const std::vector<File>& files,
                                          const std::string& header, TextConverter& converter) {
  std::string report = ValidUtf8(header + held.key + "\r\n");
  const std::optional<std::string> typed = held.key;
  const std::optional<std::string> cp932 = Cp932Form(held.key, converter);
  for (const File& file : files) {
    if (!file.bytes) return std::nullopt;
    const std::string& bytes = *file.bytes;
    std::string text = bytes;
    bool sjis = false;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      text = bytes.substr(3);
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
      text = DecodeChars(bytes.substr(2), TextEncoding::kUtf16Le, converter);
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
      text = DecodeChars(bytes.substr(2), TextEncoding::kUtf16Be, converter);
    } else {
      sjis = !IsUtf8UpToNul(bytes);
    }
    std::optional<std::string> key = sjis ? cp932 : typed;
    if (!held.moji) {
      held.key = FoldUpper(held.key);
      if (key) key = FoldUpper(*key);
    }
    std::size_t count = 0;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (!key || !LineMatches(lines[j], *key, held)) continue;
      ++count;
      if (!held.line) {
        const std::string line = TrimBlanks(lines[j]);
        report += ValidUtf8(file.name) + "\t" + std::to_string(j + 1) + "\t" +
                  (sjis ? DecodeChars(line, TextEncoding::kCp932, converter) : ValidUtf8(line)) +
                  "\r\n";
      }
    }
    if (held.line) report += ValidUtf8(file.name) + "\t" + std::to_string(count) + "\r\n";
  }
  return report;
}

}  // namespace lodwen::reference
