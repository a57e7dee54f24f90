#include "search/report_text.h"

#include <string_view>
#include <utility>

#include "encoding/decode.h"
#include "encoding/units.h"
#include "encoding/utf8_check.h"
#include "search/report_format.h"
#include "search/text_rules.h"

namespace lodwen {
namespace {

// Bytes decoded at a time: a huge line passes through the scratch string in
// stretches of this size, so that its text costs little beyond itself.
constexpr std::size_t kStretch = std::size_t{1} << 20;

// The report's text, written piece by piece: the host's converters write
// strings, so each piece passes through a scratch string on its way to the
// text's end, a stretch of whole characters at a time.
class TextOut {
 public:
  TextOut(TextEncoding to, TextConverter& converter, ByteBuffer& out)
      : to_(to), converter_(converter), out_(out) {}
  void Decoded(std::string_view piece, TextEncoding from) {
    do {
      const std::size_t end = CharactersEnd(piece, from, kStretch);
      scratch_.clear();
      AppendDecoded(piece.substr(0, end), from, to_, converter_, scratch_);
      out_ += scratch_;
      piece.remove_prefix(end);
    } while (!piece.empty());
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

// A listed line 1 that begins with the UTF-8 mark, as the text shows it:
// without the mark, and so trimmed as every listed line is.
std::string_view WithoutMark(std::string_view line) {
  line.remove_prefix(3);
  while (!line.empty() && IsBlank(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  return line;
}

// One argument's entries as the report's text gives them: the name in the
// program's own encoding, the line in its file's.
void AppendEntries(std::string_view block, const Report& report, const Report::Entries& file,
                   TextOut& out) {
  while (!block.empty()) {
    const EntryParts entry = SplitEntry(block, report.kind, file.nameSize);
    if (file.exactName.empty()) {
      out.Decoded(entry.name, report.own);
    } else {
      out.Decoded(file.exactName, TextEncoding::kUtf8);
    }
    out.Ascii(entry.fields);
    const bool markedLineOne =
        report.kind == EntryKind::kListing && file.markOnLineOne && entry.number == 1;
    out.Decoded(markedLineOne ? WithoutMark(entry.line) : entry.line, file.lines);
    out.Ascii(entry.end);
  }
}

}  // namespace

ByteBuffer ReportText(const Report& report, TextEncoding to, TextConverter& converter) {
  const std::string_view bytes = report.bytes;
  ByteBuffer text;
  text.reserve(to == TextEncoding::kUtf8 ? bytes.size() : 2 * bytes.size());
  TextOut out(to, converter, text);
  out.Decoded(bytes.substr(0, report.headerSize), report.own);
  std::size_t begin = report.headerSize;
  for (const Report::Entries& file : report.files) {
    const std::string_view block = bytes.substr(begin, file.end - begin);
    if (file.lines == report.own && !file.markOnLineOne && file.exactName.empty()) {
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
    utf8 =
        utf8 && file.lines == TextEncoding::kUtf8 && !file.markOnLineOne && file.exactName.empty();
  }
  // Names and lines are cut at ASCII bytes, so valid bytes are valid pieces.
  if (utf8 && IsValidUtf8(report.bytes)) return std::move(report.bytes);
  return ReportText(report, TextEncoding::kUtf8, converter);
}

}  // namespace lodwen
