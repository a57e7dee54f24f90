#include "search/report.h"

#include <algorithm>
#include <charconv>

#include "search/line_search.h"
#include "search/text_rules.h"

namespace lodwen {
namespace {

void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, result.ptr);
}

class ListingSink final : public MatchSink {
 public:
  ListingSink(std::string& report, const std::string& name) : report_(report), name_(name) {}
  void OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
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
  }

 private:
  std::string& report_;
  const std::string& name_;
};

class CountingSink final : public MatchSink {
 public:
  void OnMatch(std::uint64_t, std::string_view) override { ++count; }
  bool WantsLines() const override { return false; }
  std::uint64_t count = 0;
};

}  // namespace

std::string BuildReport(SearchSettings& held, const std::vector<std::string>& arguments,
                        FileSystem& files, std::string_view header) {
  std::string report(header);
  report += held.key;
  report += "\r\n";
  // One buffer for every file: many small files then cost no allocation each.
  LineSearcher searcher;
  for (const std::string& argument : arguments) {
    const std::string name = files.LookupEntryName(argument);
    const auto reader = files.Open(files.LoadPath(argument, name));
    const std::string key = held.moji ? held.key : FoldUpper(held.key);
    const LineQuery query{key, held.moji, held.cmt};
    if (held.line) {
      CountingSink counter;
      searcher.Search(*reader, query, counter);
      report += name;
      report += '\t';
      AppendNumber(report, counter.count);
      report += "\r\n";
    } else {
      ListingSink listing(report, name);
      searcher.Search(*reader, query, listing);
    }
    // Only a file read to its end folds the held key, as a failed read
    // would have stopped the run before the key was touched.
    held.key = key;
  }
  return report;
}

}  // namespace lodwen
