#include "encoding/units.h"

#include <stdexcept>

namespace lodwen {

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return ByteOrderMark{TextEncoding::kUtf8, 3};
  if (head.substr(0, 2) == "\xFF\xFE") return ByteOrderMark{TextEncoding::kUtf16Le, 2};
  if (head.substr(0, 2) == "\xFE\xFF") return ByteOrderMark{TextEncoding::kUtf16Be, 2};
  return std::nullopt;
}

std::size_t Utf16CharacterSize(const unsigned char* p, std::size_t size, TextEncoding encoding) {
  if (size < 2) return 1;
  if (IsHighSurrogate(Utf16Unit(p, encoding)) && size >= 4 &&
      IsLowSurrogate(Utf16Unit(p + 2, encoding))) {
    return 4;
  }
  return 2;
}

std::size_t Utf16WholeCharacters(const unsigned char* p, std::size_t size, TextEncoding encoding) {
  std::size_t whole = size & ~std::size_t{1};
  if (whole >= 2 && IsHighSurrogate(Utf16Unit(p + whole - 2, encoding))) whole -= 2;
  return whole;
}

void AppendAscii(std::string_view text, TextEncoding to, Bytes& out) {
  if (to == TextEncoding::kUtf8 || to == TextEncoding::kCp932) {
    out += text;
    return;
  }
  const bool le = to == TextEncoding::kUtf16Le;
  for (const char c : text) {
    out += le ? c : '\0';
    out += le ? '\0' : c;
  }
}

void AppendReplacement(TextEncoding to, Bytes& out) {
  switch (to) {
    case TextEncoding::kUtf8:
      out += "\xEF\xBF\xBD";
      return;
    case TextEncoding::kUtf16Le:
      out += "\xFD\xFF";
      return;
    case TextEncoding::kUtf16Be:
      out += "\xFF\xFD";
      return;
    case TextEncoding::kCp932:
      break;
  }
  throw std::invalid_argument("code page 932 has no replacement character");
}

}  // namespace lodwen
