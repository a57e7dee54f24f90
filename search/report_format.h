// The layout of a report's entries, in one place. After the header line,
// each entry is
//   a listing:  name TAB line-number TAB line CR LF   (one per matching line)
//   a count:    name TAB count CR LF                  (one per file)
// The name is the file's entry name, any bytes (a TAB or a line end among
// them on Linux); a listed line holds no CR or LF, as the line rules end a
// line there. The report's writer (report_writer.h) notes where each line
// lies as it writes, so nothing ever splits an entry back.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lodwen {

enum class EntryKind { kListing, kCount };

inline constexpr char kFieldSeparator = '\t';
inline constexpr std::string_view kEntryEnd = "\r\n";

// The most bytes an entry takes with a name and a line of these sizes (the
// line is a listing's only).
constexpr std::size_t EntryRoom(EntryKind kind, std::size_t nameSize, std::size_t lineSize) {
  constexpr std::size_t kMaxDigits = 20;  // of a 64-bit number
  return nameSize + 1 + kMaxDigits + (kind == EntryKind::kListing ? 1 + lineSize : 0) +
         kEntryEnd.size();
}

// Writes an entry at `at`, which has EntryRoom bytes, and returns one past
// its last byte. `line` is a listing's only. Inline: a dense listing writes
// an entry per line.
inline char* WriteEntry(char* at, EntryKind kind, std::string_view name, std::uint64_t number,
                        std::string_view line) {
  if (!name.empty()) std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = kFieldSeparator;
  at = std::to_chars(at, at + 20, number).ptr;
  if (kind == EntryKind::kListing) {
    *at++ = kFieldSeparator;
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    at += line.size();
  }
  std::memcpy(at, kEntryEnd.data(), kEntryEnd.size());
  return at + kEntryEnd.size();
}

}  // namespace lodwen
