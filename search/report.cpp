#include "search/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "core/text_encoding.h"
#include "search/encoding_search.h"
#include "search/line_search.h"
#include "search/text_rules.h"

namespace lodwen {
namespace {

// Writes one file's entries at the report's end as its search goes, each
// entry straight into its place.
class ReportSink : public MatchSink {
 public:
  explicit ReportSink(ByteBuffer& report) : report_(report) {}
  // The entry name that the next search's entries carry.
  void NextEntry(Bytes name) {
    name_ = std::move(name);
    begin_ = report_.size();
  }
  const Bytes& EntryName() const { return name_; }
  // A search that starts over drops what the file gave so far.
  void Begin() override { report_.Truncate(begin_); }

 protected:
  // Writes "name TAB n" and returns where the rest of the entry goes, with
  // room for `rest` more bytes; the caller ends the entry with EndEntry.
  char* BeginEntry(std::uint64_t n, std::size_t rest) {
    // At most 20 digits and a TAB besides the name.
    const std::size_t room = name_.size() + 21 + rest;
    char* at = report_.Extend(room);
    entryEnd_ = at + room;
    std::memcpy(at, name_.data(), name_.size());
    at += name_.size();
    *at++ = '\t';
    return std::to_chars(at, entryEnd_, n).ptr;
  }
  // `at`: one past the entry's last byte.
  void EndEntry(const char* at) {
    report_.Truncate(report_.size() - static_cast<std::size_t>(entryEnd_ - at));
  }

  ByteBuffer& report_;
  Bytes name_;
  std::size_t begin_ = 0;  // where the file's entries begin
  char* entryEnd_ = nullptr;
};

// A line per match: the entry name, the line number and the trimmed line.
class ListingReport final : public ReportSink {
 public:
  using ReportSink::ReportSink;
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    // TAB, the line, CR LF.
    char* at = BeginEntry(lineNumber, trimmedLine.size() + 3);
    *at++ = '\t';
    if (!trimmedLine.empty()) std::memcpy(at, trimmedLine.data(), trimmedLine.size());
    at += trimmedLine.size();
    *at++ = '\r';
    *at++ = '\n';
    EndEntry(at);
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
    char* at = BeginEntry(count_, 2);
    *at++ = '\r';
    *at++ = '\n';
    EndEntry(at);
  }

 private:
  std::uint64_t count_ = 0;
};

// The report's text, written piece by piece: the host's converters write
// strings, so each piece passes through a scratch string on its way to the
// text's end (a piece is a name or a line, seldom large).
class TextOut {
 public:
  TextOut(TextEncoding to, TextConverter& converter, ByteBuffer& out)
      : to_(to), converter_(converter), out_(out) {}
  void Decoded(std::string_view piece, TextEncoding from) {
    scratch_.clear();
    AppendDecoded(piece, from, to_, converter_, scratch_);
    out_ += scratch_;
  }
  void Ascii(std::string_view piece) {
    if (to_ == TextEncoding::kUtf8) {
      out_ += piece;
      return;
    }
    scratch_.clear();
    AppendAscii(piece, to_, scratch_);
    out_ += scratch_;
  }
  // Whole lines in the program's own encoding, a stretch of them at a time,
  // so that the scratch string stays small. A stretch ends after an LF,
  // which in UTF-8 and code page 932 alike ends a character.
  void Lines(std::string_view lines, TextEncoding from) {
    constexpr std::size_t kStretch = std::size_t{1} << 20;
    while (lines.size() > kStretch) {
      const std::size_t lf = lines.find('\n', kStretch);
      const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
      Decoded(lines.substr(0, end), from);
      lines.remove_prefix(end);
    }
    Decoded(lines, from);
  }

 private:
  TextEncoding to_;
  TextConverter& converter_;
  ByteBuffer& out_;
  Bytes scratch_;
};

// One argument's entries as the report's text gives them: the name, the
// rest of the entry up to its line (TABs and digits), the line, the end.
void AppendEntries(std::string_view block, const Report& report, const Report::Entries& file,
                   TextOut& out) {
  std::size_t at = 0;
  while (at < block.size()) {
    out.Decoded(block.substr(at, file.nameSize), report.own);
    at += file.nameSize;
    if (report.counts) {
      const std::size_t end = block.find('\n', at) + 1;
      out.Ascii(block.substr(at, end - at));
      at = end;
      continue;
    }
    // TAB, the number, TAB; a listed line holds no CR, so the first ends it.
    const std::size_t numberEnd = block.find('\t', at + 1);
    const std::string_view number = block.substr(at + 1, numberEnd - at - 1);
    out.Ascii(block.substr(at, numberEnd + 1 - at));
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
    out.Decoded(line, file.lines);
    out.Ascii("\r\n");
    at = lineEnd + 2;
  }
}

}  // namespace

Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings) {
  Report report;
  report.own = encodings.own;
  report.counts = held.line;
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
      const LineQuery query{.key = {}, .caseSensitive = held.moji, .skipComments = held.cmt};
      text = encoded->Follow(files, path, forms, query, entries);
    } else {
      const auto reader = files.Open(path);
      const Bytes key = held.moji ? held.key : FoldKey(held.key);
      const LineQuery query{.key = key, .caseSensitive = held.moji, .skipComments = held.cmt};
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
      report.files.push_back(
          {report.bytes.size(), entries.EntryName().size(), text.lines, text.markOnLineOne});
    }
  }
  return report;
}

ByteBuffer ReportText(const Report& report, TextEncoding to, TextConverter& converter) {
  const std::string_view bytes = report.bytes;
  ByteBuffer text;
  text.reserve(to == TextEncoding::kUtf8 ? bytes.size() : 2 * bytes.size());
  TextOut out(to, converter, text);
  out.Decoded(bytes.substr(0, report.headerSize), report.own);
  std::size_t begin = report.headerSize;
  for (const Report::Entries& file : report.files) {
    const std::string_view block = bytes.substr(begin, file.end - begin);
    if (file.lines == report.own && !file.markOnLineOne) {
      // Names and lines alike in the program's own encoding: no piece
      // decodes differently from the block's stretches, which are cut only
      // at line ends, as no character spans a TAB, CR or LF.
      out.Lines(block, report.own);
    } else {
      AppendEntries(block, report, file, out);
    }
    begin = file.end;
  }
  // Entries not noted (the encodings were ignored) count as the program's own.
  out.Lines(bytes.substr(begin), report.own);
  return text;
}

ByteBuffer ReportUtf8(Report report, TextConverter& converter) {
  bool utf8 = report.own == TextEncoding::kUtf8;
  for (const Report::Entries& file : report.files) {
    utf8 = utf8 && file.lines == TextEncoding::kUtf8 && !file.markOnLineOne;
  }
  // Names and lines are cut at ASCII bytes, so valid bytes are valid pieces.
  if (utf8 && IsValidUtf8(report.bytes)) return std::move(report.bytes);
  return ReportText(report, TextEncoding::kUtf8, converter);
}

}  // namespace lodwen
