#include "search/report_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lodwen {
namespace {

std::string Written(EntryKind kind, const std::string& name, std::uint64_t number,
                    const std::string& line) {
  std::string bytes(EntryRoom(kind, name.size(), line.size()), '?');
  const char* end = WriteEntry(bytes.data(), kind, name, number, line);
  bytes.resize(static_cast<std::size_t>(end - bytes.data()));
  return bytes;
}

TEST(ReportFormat, EntriesAreLaidOutAsTheReportShowsThem) {
  EXPECT_EQ(Written(EntryKind::kListing, "f.txt", 12, "a line"), "f.txt\t12\ta line\r\n");
  EXPECT_EQ(Written(EntryKind::kListing, "f.txt", 3, ""), "f.txt\t3\t\r\n");
  EXPECT_EQ(Written(EntryKind::kCount, "f.txt", 0, ""), "f.txt\t0\r\n");
}

// Entries written one after another split back into what was written, names
// and lines with awkward bytes among them: a name may hold TABs, line ends
// and digits, a line TABs and any byte but CR, LF and NUL.
TEST(ReportFormat, EntriesSplitBackIntoWhatWasWritten) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  struct Entry {
    std::string name;
    std::uint64_t number;
    std::string line;  // a listing's
  };
  const std::vector<Entry> entries = {
      {"plain.txt", 1, "the line"},
      {"tab\tin the name", 12, "a TAB\tinside"},
      {"crlf\r\nname", 0, ""},
      {"1\t2\t3\r\n", 3, "4\t5"},  // a name that looks like a whole entry
      {"\x83\x5c\x83\x74\x83\x67.txt", kMost, "\xef\xbb\xbf  marked"},
      {"", 7, "\x80\xff\x81\t\x7f"},
      {"\xff\xfe", 42, "\t"},
  };
  for (const EntryKind kind : {EntryKind::kListing, EntryKind::kCount}) {
    SCOPED_TRACE(kind == EntryKind::kListing ? "listing" : "count");
    std::string block;
    std::vector<std::string> each;
    for (const Entry& e : entries) {
      const std::string line = kind == EntryKind::kListing ? e.line : "";
      each.push_back(Written(kind, e.name, e.number, line));
      EXPECT_LE(each.back().size(), EntryRoom(kind, e.name.size(), line.size()));
      block += each.back();
    }
    std::string_view rest = block;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_FALSE(rest.empty());
      const EntryParts parts = SplitEntry(rest, kind, entries[i].name.size());
      EXPECT_EQ(parts.name, entries[i].name);
      EXPECT_EQ(parts.number, entries[i].number);
      EXPECT_EQ(parts.line, kind == EntryKind::kListing ? entries[i].line : "");
      EXPECT_EQ(parts.end, "\r\n");
      // The pieces are the entry whole: a text made of them loses nothing.
      EXPECT_EQ(std::string(parts.name) + std::string(parts.fields) + std::string(parts.line) +
                    std::string(parts.end),
                each[i]);
    }
    EXPECT_TRUE(rest.empty());
  }
}

}  // namespace
}  // namespace lodwen
