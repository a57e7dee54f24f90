#include "search/report_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "encoding/decode.h"
#include "host/fake/fake_host.h"
#include "search/report_writer.h"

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

// Entries written one after another, names and lines with awkward bytes
// among them (a name may hold TABs, line ends and digits, a line TABs and
// any byte but CR, LF and NUL), each file's name in code page 932 and its
// lines in UTF-8: the bytes form is every entry as laid out, and the Unicode
// form every piece decoded on its own, whatever the bytes around it.
TEST(ReportFormat, EntriesReachEveryFormWhole) {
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
      {"\x82", 5, "\x82\xa0 a lead byte and a stray one after a lead-byte name"},
  };
  fake::Converter converter;
  const auto decoded = [&](std::string_view piece, TextEncoding from) {
    Bytes out;
    AppendDecoded(piece, from, TextEncoding::kUtf16Le, converter, out);
    return out;
  };
  for (const EntryKind kind : {EntryKind::kListing, EntryKind::kCount}) {
    SCOPED_TRACE(kind == EntryKind::kListing ? "listing" : "count");
    ReportWriter writer(kind, {.text = ReportForms::Text::kBytes, .utf16 = true},
                        TextEncoding::kCp932, &converter);
    writer.Header("", "");
    std::string block = "\r\n";
    std::string unicode = decoded("\r\n", TextEncoding::kCp932);
    for (const Entry& e : entries) {
      const std::string line = kind == EntryKind::kListing ? e.line : "";
      const std::string written = Written(kind, e.name, e.number, line);
      EXPECT_LE(written.size(), EntryRoom(kind, e.name.size(), line.size()));
      block += written;
      unicode += decoded(e.name, TextEncoding::kCp932) +
                 decoded("\t" + std::to_string(e.number), TextEncoding::kCp932);
      if (kind == EntryKind::kListing) unicode += decoded("\t" + line, TextEncoding::kUtf8);
      unicode += decoded("\r\n", TextEncoding::kCp932);
      writer.BeginFile(e.name, "");
      writer.Entry(e.number, line);
      writer.EndFile({TextEncoding::kUtf8});
    }
    const Report report = writer.Take();
    EXPECT_EQ(report.text, block);
    ASSERT_TRUE(report.utf16.has_value());
    EXPECT_EQ(*report.utf16, unicode);
  }
}

}  // namespace
}  // namespace lodwen
