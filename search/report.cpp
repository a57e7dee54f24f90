#include "search/report.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "core/text_encoding.h"
#include "search/encoding_search.h"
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
  void NextEntry(Bytes name) {
    name_ = std::move(name);
    begin_ = report_.size();
  }
  const Bytes& EntryName() const { return name_; }
  // A search that starts over drops what the file gave so far.
  void Begin() override { report_.resize(begin_); }

 protected:
  Bytes& report_;
  Bytes name_;
  std::size_t begin_ = 0;  // where the file's entries begin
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
  void Begin() override {
    ReportSink::Begin();
    count_ = 0;
  }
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

// One argument's entries as the report's text gives them: the name, the
// rest of the entry up to its line (TABs and digits), the line, the end.
void AppendEntries(std::string_view block, const Report& report, const Report::Entries& file,
                   TextEncoding to, TextConverter& converter, Bytes& out) {
  std::size_t at = 0;
  while (at < block.size()) {
    AppendDecoded(block.substr(at, file.nameSize), report.own, to, converter, out);
    at += file.nameSize;
    if (report.counts) {
      const std::size_t end = block.find('\n', at) + 1;
      AppendAscii(block.substr(at, end - at), to, out);
      at = end;
      continue;
    }
    // TAB, the number, TAB; a listed line holds no CR, so the first ends it.
    const std::size_t numberEnd = block.find('\t', at + 1);
    const std::string_view number = block.substr(at + 1, numberEnd - at - 1);
    AppendAscii(block.substr(at, numberEnd + 1 - at), to, out);
    at = numberEnd + 1;
    const std::size_t lineEnd = block.find('\r', at);
    std::string_view line = block.substr(at, lineEnd - at);
    if (file.markOnLineOne && number == "1") {
      // Without the mark, the line is trimmed as every listed line is.
      line.remove_prefix(3);
      while (!line.empty() && IsBlank(static_cast<unsigned char>(line.front()))) {
        line.remove_prefix(1);
      }
    }
    AppendDecoded(line, file.lines, to, converter, out);
    AppendAscii("\r\n", to, out);
    at = lineEnd + 2;
  }
}

}  // namespace

Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings) {
  Report report;
  report.own = encodings.own;
  report.counts = held.line;
  report.bytes = header;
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
    FileText text;
    if (mode == FileEncodings::kFollowed) {
      const LineQuery query{.key = {}, .caseSensitive = held.moji, .skipComments = held.cmt};
      text = encoded->Follow(files, path, forms, query, entries);
    } else {
      const auto reader = files.Open(path);
      const Bytes key = held.moji ? held.key : FoldKey(held.key);
      const LineQuery query{.key = key, .caseSensitive = held.moji, .skipComments = held.cmt};
      if (mode == FileEncodings::kNoted) {
        text = encoded->Note(*reader, query, entries);
      } else {
        searcher.Search(*reader, query, entries);
      }
    }
    // Only a file read to its end folds the held key, as a failed read
    // would have stopped the run before the key was touched.
    if (!held.moji) held.key = FoldKey(held.key);
    if (mode != FileEncodings::kIgnored) {
      report.files.push_back(
          {report.bytes.size(), entries.EntryName().size(), text.lines, text.markOnLineOne});
    }
  }
  return report;
}

Bytes BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                  std::string_view header) {
  return BuildReport(held, arguments, files, header, ReportEncodings{}).bytes;
}

Bytes ReportText(const Report& report, TextEncoding to, TextConverter& converter) {
  const std::string_view bytes = report.bytes;
  Bytes out;
  out.reserve(to == TextEncoding::kUtf8 ? bytes.size() : 2 * bytes.size());
  AppendDecoded(bytes.substr(0, report.headerSize), report.own, to, converter, out);
  std::size_t begin = report.headerSize;
  for (const Report::Entries& file : report.files) {
    AppendEntries(bytes.substr(begin, file.end - begin), report, file, to, converter, out);
    begin = file.end;
  }
  // Entries not noted (the encodings were ignored) count as the program's own.
  AppendDecoded(bytes.substr(begin), report.own, to, converter, out);
  return out;
}

Bytes ReportUtf8(Report report, TextConverter& converter) {
  bool utf8 = report.own == TextEncoding::kUtf8;
  for (const Report::Entries& file : report.files) {
    utf8 = utf8 && file.lines == TextEncoding::kUtf8 && !file.markOnLineOne;
  }
  // Names and lines are cut at ASCII bytes, so valid bytes are valid pieces.
  if (utf8 && IsValidUtf8(report.bytes)) return std::move(report.bytes);
  return ReportText(report, TextEncoding::kUtf8, converter);
}

}  // namespace lodwen
