// The search exactly as its rules read, kept plain and slow on purpose: the
// oracle that the real, streaming search is compared against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host.h"
#include "settings/search_settings.h"

namespace lodwen::reference {

// The line rules one by one, as the report applies them to each line. The
// search has its own fast forms of them; these are the ones it is held to.

// Lines end at CR LF, a lone LF or a lone CR; the first NUL ends the text.
std::vector<std::string> SplitLines(const std::string& bytes);
// Drops every byte 0x00-0x20 from both ends.
std::string TrimBlanks(const std::string& s);
// ASCII a-z to A-Z, every other byte unchanged.
std::string FoldUpper(const std::string& s);
// 1-based position of the first occurrence of `needle`, 0 for none or when
// either string is empty.
std::size_t FindBytes(const std::string& needle, const std::string& haystack);

// One input file: its entry name and its bytes, or nothing when it cannot be
// opened.
struct File {
  std::string name;
  std::optional<std::string> bytes;
};

// The report, or nothing when a file cannot be opened; `held` changes as the
// program's held settings do.
std::optional<std::string> BuildReport(SearchSettings& held, const std::vector<File>& files,
                                       const std::string& header);

// The encoding rule, read plainly. A file with a UTF-8 mark is UTF-8, one
// with a UTF-16LE or UTF-16BE mark UTF-16 (the mark is no part of line 1);
// otherwise it is UTF-8 when its bytes up to the first NUL are, else code
// page 932. The key (UTF-8, as typed) is looked for in a code page 932 file
// in its code page 932 form (none: nothing found), in a UTF-16 file after
// the whole file is decoded to UTF-8. The report comes back as the UTF-8
// text the Linux program hands over: names and UTF-8 lines repaired as
// ValidUtf8 does, code page 932 lines decoded. `converter` says only what
// one character converts to; everything else happens here, one character
// at a time.
std::optional<std::string> FollowedReport(SearchSettings& held, const std::vector<File>& files,
                                          const std::string& header, TextConverter& converter);

// UTF-8 with a U+FFFD for each byte at which no well-formed sequence starts.
std::string ValidUtf8(const std::string& bytes);
// Whether the bytes before the first NUL are well-formed UTF-8.
bool IsUtf8UpToNul(const std::string& bytes);
// `bytes` (code page 932 or UTF-16) as UTF-8, character by character, each
// character that the converter refuses becoming U+FFFD.
std::string DecodeChars(const std::string& bytes, TextEncoding from, TextConverter& converter);

}  // namespace lodwen::reference
