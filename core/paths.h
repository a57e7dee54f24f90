// Path rules of the two kinds of host. Pure string functions, so the tests
// can check the Windows rules on any machine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/lead_bytes.h"

namespace lodwen {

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

// A full Windows path (as GetFullPathNameW makes it) in the "\\?\" form, which
// the file functions take at any length as it is, unparsed.
std::wstring ExtendedLengthPath(std::wstring_view fullPath);

}  // namespace lodwen
