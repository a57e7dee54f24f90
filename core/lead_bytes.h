// Where a double-byte character of code page 932 begins and what may follow,
// so that its second byte is never taken for a separator or cut in half.
#pragma once

namespace lodwen {

using LeadBytePredicate = bool (*)(unsigned char);

// Code page 932: the first byte of a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// Code page 932: a byte that may be the second of a double-byte character.
constexpr bool IsCp932TrailByte(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
// UTF-8 and other encodings whose multi-byte characters never hold ASCII.
constexpr bool NoLeadBytes(unsigned char) {
  return false;
}

}  // namespace lodwen
