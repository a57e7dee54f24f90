// Byte-order marks, and the code units of each encoding: how UTF-16 pairs
// its surrogates, and how the few characters the core writes itself (ASCII,
// U+FFFD) look in each encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/host.h"

namespace lodwen {

// A byte-order mark at the start of a file: its encoding and its length.
struct ByteOrderMark {
  TextEncoding encoding;
  std::size_t size;
};
// The mark that `head` (the file's first bytes: three, or all it has)
// begins with, if any.
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view head);

constexpr bool IsHighSurrogate(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-16 code unit of the two bytes at `p`, in `encoding`'s order
// (kUtf16Le or kUtf16Be).
constexpr unsigned Utf16Unit(const unsigned char* p, TextEncoding encoding) {
  return static_cast<unsigned>(encoding == TextEncoding::kUtf16Le ? p[0] | (p[1] << 8)
                                                                  : (p[0] << 8) | p[1]);
}
// The length of the UTF-16 character that begins `size` bytes at `p`: 4 for
// a surrogate pair, 1 for a byte left over, else 2 (a lone surrogate too).
std::size_t Utf16CharacterSize(const unsigned char* p, std::size_t size, TextEncoding encoding);
// How many of `size` bytes at `p` are whole UTF-16 characters, so far as
// more text may follow: a byte left over, or a high surrogate whose partner
// may come next, is left out.
std::size_t Utf16WholeCharacters(const unsigned char* p, std::size_t size, TextEncoding encoding);

// Appends ASCII bytes (the report's TABs, digits and line ends) as `to`.
void AppendAscii(std::string_view text, TextEncoding to, Bytes& out);
// Appends U+FFFD as `to` (not code page 932, which has none).
void AppendReplacement(TextEncoding to, Bytes& out);

}  // namespace lodwen
