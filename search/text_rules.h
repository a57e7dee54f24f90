// The byte-string rules that decide what a line is and whether it matches.
// None of them knows about double-byte characters: all work byte by byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lodwen {

// Lines end at CR LF, a lone LF or a lone CR; the first NUL ends the text.
std::vector<std::string> SplitLines(std::string_view bytes);
// Drops every byte 0x00-0x20 from both ends.
std::string TrimBlanks(std::string_view s);
// ASCII a-z to A-Z, every other byte unchanged.
std::string FoldUpper(std::string_view s);
// 1-based position of the first occurrence of `needle`, 0 for none or when
// either string is empty.
std::size_t FindBytes(std::string_view needle, std::string_view haystack);

constexpr bool IsBlank(unsigned char c) {
  return c <= 0x20;
}
constexpr unsigned char FoldByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}
// The view of `s` without its leading and trailing blanks.
std::string_view TrimmedView(std::string_view s);

}  // namespace lodwen
