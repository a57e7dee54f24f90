// Path rules of the two kinds of host. Pure byte-string functions, so the
// tests can check the Windows rules on any machine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// 1-based position of the last byte of `path` found in `separators` that is
// not the second byte of a double-byte character; 0 when there is none.
std::size_t LastSeparator(std::string_view path, std::string_view separators,
                          LeadBytePredicate isLead);

// The argument's directory part on Windows: up to its last "\", "/" or ":",
// less a trailing "\" or "/" unless that follows another separator.
std::string WindowsDirectoryPart(std::string_view argument, LeadBytePredicate isLead);
// Directory part, "\", entry name; an empty directory part reads the entry
// from the current directory, and a bare root separator is not doubled.
std::string WindowsLoadPath(std::string_view argument, std::string_view entryName,
                            LeadBytePredicate isLead);
// The argument with its last component replaced by the entry name.
std::string PosixLoadPath(std::string_view argument, std::string_view entryName);

}  // namespace lodwen
