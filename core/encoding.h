// What the core needs to know of the host's byte encoding: where a
// double-byte character begins, so that its second byte is never taken for a
// separator or cut in half.
#pragma once

namespace lodwen {

using LeadBytePredicate = bool (*)(unsigned char);

// Code page 932: the first byte of a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// UTF-8 and other encodings whose multi-byte characters never hold ASCII.
constexpr bool NoLeadBytes(unsigned char) {
  return false;
}

}  // namespace lodwen
