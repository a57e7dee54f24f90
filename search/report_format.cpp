#include "search/report_format.h"

namespace lodwen {

EntryParts SplitEntry(std::string_view& entries, EntryKind kind, std::size_t nameSize) {
  EntryParts parts;
  parts.name = entries.substr(0, nameSize);
  const std::size_t digits = nameSize + 1;
  const std::size_t digitsEnd =
      entries.find(kind == EntryKind::kListing ? kFieldSeparator : kEntryEnd.front(), digits);
  std::from_chars(entries.data() + digits, entries.data() + digitsEnd, parts.number);
  const std::size_t lineBegin = kind == EntryKind::kListing ? digitsEnd + 1 : digitsEnd;
  parts.fields = entries.substr(nameSize, lineBegin - nameSize);
  const std::size_t lineEnd = entries.find(kEntryEnd.front(), lineBegin);
  parts.line = entries.substr(lineBegin, lineEnd - lineBegin);
  parts.end = entries.substr(lineEnd, kEntryEnd.size());
  entries.remove_prefix(lineEnd + kEntryEnd.size());
  return parts;
}

}  // namespace lodwen
