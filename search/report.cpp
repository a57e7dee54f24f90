#include "search/report.h"

#include <optional>
#include <utility>

#include "encoding/key_forms.h"
#include "search/encoding_search.h"
#include "search/line_search.h"
#include "search/report_format.h"
#include "search/text_rules.h"

namespace lodwen {
namespace {

// Writes one file's entries at the report's end as its search goes, each
// entry straight into its place.
class ReportSink : public MatchSink {
 public:
  ReportSink(ByteBuffer& report, EntryKind kind) : report_(report), kind_(kind) {}
  // The entry name that the next search's entries carry.
  void NextEntry(Bytes name) {
    name_ = std::move(name);
    begin_ = report_.size();
  }
  const Bytes& EntryName() const { return name_; }
  // A search that starts over drops what the file gave so far.
  void Begin() override { report_.Truncate(begin_); }

 protected:
  // `line` is a listing's only.
  void AppendEntry(std::uint64_t number, std::string_view line) {
    const std::size_t room = EntryRoom(kind_, name_.size(), line.size());
    char* const at = report_.Extend(room);
    const char* const end = WriteEntry(at, kind_, name_, number, line);
    report_.Truncate(report_.size() - static_cast<std::size_t>(at + room - end));
  }

 private:
  ByteBuffer& report_;
  const EntryKind kind_;
  Bytes name_;
  std::size_t begin_ = 0;  // where the file's entries begin
};

// A line per match: the entry name, the line number and the trimmed line.
class ListingReport final : public ReportSink {
 public:
  explicit ListingReport(ByteBuffer& report) : ReportSink(report, EntryKind::kListing) {}
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    AppendEntry(lineNumber, trimmedLine);
    return SinkReply::kContinue;
  }
};

// A line per file: the entry name and how many of its lines match.
class CountReport final : public ReportSink {
 public:
  explicit CountReport(ByteBuffer& report) : ReportSink(report, EntryKind::kCount) {}
  bool CountOnly() const override { return true; }
  void Begin() override {
    ReportSink::Begin();
    count_ = 0;
  }
  SinkReply OnMatch(std::uint64_t, std::string_view) override {
    ++count_;
    return SinkReply::kContinue;
  }
  void Finish() override { AppendEntry(count_, {}); }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace

Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings) {
  Report report;
  report.own = encodings.own;
  report.kind = held.line ? EntryKind::kCount : EntryKind::kListing;
  report.bytes += header;
  report.bytes += held.key;
  report.bytes += "\r\n";
  report.headerSize = report.bytes.size();
  ListingReport listing(report.bytes);
  CountReport counts(report.bytes);
  ReportSink& entries = held.line ? static_cast<ReportSink&>(counts) : listing;
  // One buffer for every file: many small files then cost no allocation each.
  LineSearcher searcher;
  const FileEncodings mode = encodings.files;
  std::optional<EncodingSearch> encoded;
  KeyForms forms;
  if (mode != FileEncodings::kIgnored) {
    encoded.emplace(searcher, *encodings.converter);
    if (mode == FileEncodings::kFollowed) {
      forms = KeyFormsOf(held.key, encodings.own, held.moji, *encodings.converter);
    }
  }
  for (const Bytes& argument : arguments) {
    entries.NextEntry(files.LookupEntryName(argument));
    const Bytes path = files.LoadPath(argument, entries.EntryName());
    EncodingVerdict text;
    if (mode == FileEncodings::kFollowed) {
      text = encoded->Follow(files, path, forms, QueryFor(held, {}), entries);
    } else {
      const auto reader = files.Open(path);
      const Bytes key = held.moji ? held.key : FoldKey(held.key);
      const LineQuery query = QueryFor(held, key);
      if (mode == FileEncodings::kNoted) {
        text = encoded->SearchAsRead(*reader, query, entries);
      } else {
        searcher.Search(*reader, query, entries);
      }
    }
    // Only a file read to its end folds the held key, as a failed read
    // would have stopped the run before the key was touched.
    if (!held.moji) held.key = FoldKey(held.key);
    if (mode != FileEncodings::kIgnored) {
      report.files.push_back({report.bytes.size(), entries.EntryName().size(), text.lines,
                              text.markOnLineOne, files.ExactEntryName(argument)});
    }
  }
  return report;
}

}  // namespace lodwen
