// The byte rules the line search applies. None of them knows about
// double-byte characters: all work byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace lodwen {

// Bytes 0x00-0x20 are trimmed from both ends of a line.
constexpr bool IsBlank(unsigned char c) {
  return c <= 0x20;
}
// Ignoring case folds ASCII a-z to A-Z, every other byte unchanged.
constexpr unsigned char FoldByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}
// The key as a search that ignores case tests it (and as the settings then
// hold it).
std::string FoldKey(std::string_view key);
// A byte as a search compares it, in the key and in the lines alike: the one
// place where whether case matters decides anything.
constexpr unsigned char CaseForm(unsigned char c, bool caseSensitive) {
  return caseSensitive ? c : FoldByte(c);
}
// The key as a search with these settings tests it (and as the settings
// hold it once a file has been read).
std::string KeyAsTested(std::string_view key, bool caseSensitive);

}  // namespace lodwen
