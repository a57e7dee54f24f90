#include "search/report.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "search/line_search.h"
#include "search/text_rules.h"

namespace lodwen {
namespace {

void AppendNumber(Bytes& out, std::uint64_t n) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, result.ptr);
}

// Writes one file's entries into the report as its search goes.
class ReportSink : public MatchSink {
 public:
  explicit ReportSink(Bytes& report) : report_(report) {}
  // The entry name that the next search's entries carry.
  void NextEntry(Bytes name) { name_ = std::move(name); }
  const Bytes& EntryName() const { return name_; }

 protected:
  Bytes& report_;
  Bytes name_;
};

// A line per match: the entry name, the line number and the trimmed line.
class ListingReport final : public ReportSink {
 public:
  using ReportSink::ReportSink;
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    // A line longer than the search buffer gets the entry's room at once:
    // appended piece by piece, the report would grow to hold the line and
    // then grow again for the line end, copying the line while both copies
    // are alive. The room still at least doubles, so that many long lines
    // cost linear time. Short entries grow the report as usual.
    if (trimmedLine.size() > LineSearcher::kDefaultBufferSize) {
      // Two TABs, at most 20 digits and CR LF besides the name and the line.
      const std::size_t needed = report_.size() + name_.size() + trimmedLine.size() + 24;
      if (needed > report_.capacity()) report_.reserve(std::max(needed, 2 * report_.capacity()));
    }
    report_ += name_;
    report_ += '\t';
    AppendNumber(report_, lineNumber);
    report_ += '\t';
    report_ += trimmedLine;
    report_ += "\r\n";
    return SinkReply::kContinue;
  }
};

// A line per file: the entry name and how many of its lines match.
class CountReport final : public ReportSink {
 public:
  using ReportSink::ReportSink;
  bool CountOnly() const override { return true; }
  void Begin() override { count_ = 0; }
  SinkReply OnMatch(std::uint64_t, std::string_view) override {
    ++count_;
    return SinkReply::kContinue;
  }
  void Finish() override {
    report_ += name_;
    report_ += '\t';
    AppendNumber(report_, count_);
    report_ += "\r\n";
  }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace

Bytes BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                  std::string_view header) {
  Bytes report(header);
  report += held.key;
  report += "\r\n";
  ListingReport listing(report);
  CountReport counts(report);
  ReportSink& entries = held.line ? static_cast<ReportSink&>(counts) : listing;
  // One buffer for every file: many small files then cost no allocation each.
  LineSearcher searcher;
  for (const Bytes& argument : arguments) {
    entries.NextEntry(files.LookupEntryName(argument));
    const auto reader = files.Open(files.LoadPath(argument, entries.EntryName()));
    const Bytes key = held.moji ? held.key : FoldKey(held.key);
    const LineQuery query{.key = key, .caseSensitive = held.moji, .skipComments = held.cmt};
    searcher.Search(*reader, query, entries);
    // Only a file read to its end folds the held key, as a failed read
    // would have stopped the run before the key was touched.
    held.key = key;
  }
  return report;
}

}  // namespace lodwen
