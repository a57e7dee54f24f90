#include "search/report_writer.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "encoding/decode.h"
#include "encoding/units.h"
#include "encoding/utf8_check.h"
#include "search/text_rules.h"

namespace lodwen {
namespace {

// Bytes decoded at a time: a huge line passes through the scratch string in
// stretches of this size, so that its text costs little beyond itself.
constexpr std::size_t kStretch = std::size_t{1} << 20;

// A listed line 1 that begins with the UTF-8 mark, as the Unicode forms show
// it: without the mark, and so trimmed as every listed line is.
std::string_view WithoutMark(std::string_view line) {
  line.remove_prefix(3);
  while (!line.empty() && IsBlank(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  return line;
}

}  // namespace

// A decoded form of the report, written piece by piece: the host's
// converters write strings, so each piece passes through a scratch string on
// its way to the text's end, a stretch of whole characters at a time.
class ReportWriter::Form {
 public:
  Form(TextEncoding to, TextConverter& converter) : to_(to), converter_(converter) {}

  TextEncoding to() const { return to_; }
  void Decoded(std::string_view piece, TextEncoding from) {
    do {
      const std::size_t end = CharactersEnd(piece, from, kStretch);
      scratch_.clear();
      AppendDecoded(piece.substr(0, end), from, to_, converter_, scratch_);
      text += scratch_;
      piece.remove_prefix(end);
    } while (!piece.empty());
  }
  void Ascii(std::string_view piece) {
    if (to_ == TextEncoding::kUtf8) {
      text += piece;
      return;
    }
    scratch_.clear();
    AppendAscii(piece, to_, scratch_);
    text += scratch_;
  }
  // Whole lines in one encoding, a stretch of them at a time, so that the
  // scratch string stays small. A stretch ends after an LF, which in UTF-8
  // and code page 932 alike ends a character.
  void Lines(std::string_view lines, TextEncoding from) {
    while (lines.size() > kStretch) {
      const std::size_t lf = lines.find('\n', kStretch);
      const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
      Decoded(lines.substr(0, end), from);
      lines.remove_prefix(end);
    }
    Decoded(lines, from);
  }
  // A short piece's form, to be appended again and again.
  Bytes Piece(std::string_view piece, TextEncoding from) {
    Bytes out;
    AppendDecoded(piece, from, to_, converter_, out);
    return out;
  }

  ByteBuffer text;

 private:
  TextEncoding to_;
  TextConverter& converter_;
  Bytes scratch_;
};

// The Unicode form beside the text is a courtesy: when there is no memory
// for it, when it would be longer than a string can be, or when the system
// cannot convert, the report goes on without it.
template <typename Make>
void ReportWriter::ForUtf16(Make make) {
  if (!utf16_) return;
  try {
    make(*utf16_);
  } catch (const std::bad_alloc&) {
    utf16_.reset();
  } catch (const std::length_error&) {
    utf16_.reset();
  } catch (const Error&) {
    utf16_.reset();
  }
}

ReportWriter::ReportWriter(EntryKind layout, ReportForms forms, TextEncoding own,
                           TextConverter* converter)
    : layout_(layout), forms_(forms), own_(own), converter_(converter) {
  if (forms_.utf16) utf16_ = std::make_unique<Form>(TextEncoding::kUtf16Le, *converter_);
  unicode_ = forms_.utf16 || forms_.text == ReportForms::Text::kUtf8;
}

ReportWriter::~ReportWriter() = default;

void ReportWriter::Header(std::string_view heading, std::string_view key) {
  bytes_ += heading;
  bytes_ += key;
  bytes_ += kEntryEnd;
  const std::string_view line = bytes_;
  ForUtf16([&](Form& form) { form.Decoded(line, own_); });
  if (forms_.text != ReportForms::Text::kUtf8) return;
  utf8Shared_ = own_ == TextEncoding::kUtf8 && IsValidUtf8(line);
  if (!utf8Shared_) {
    utf8_ = std::make_unique<Form>(TextEncoding::kUtf8, *converter_);
    utf8_->Decoded(line, own_);
    bytes_.clear();
  }
}

void ReportWriter::BeginFile(Bytes name, Bytes exactName) {
  name_ = std::move(name);
  exactName_ = std::move(exactName);
  fileBegin_ = bytes_.size();
  places_.clear();
}

void ReportWriter::Restart() {
  bytes_.Truncate(fileBegin_);
  places_.clear();
}

// The file's entries in `form`: the name from the program's own encoding
// (or the exact name), the numbers as ASCII, each line from its file's.
void ReportWriter::AppendFile(Form& form, std::string_view file, const EncodingVerdict& verdict) {
  form.text.reserve(form.text.size() +
                    (form.to() == TextEncoding::kUtf8 ? file.size() : 2 * file.size()));
  const std::string_view bytes = bytes_;
  const auto marked = [&](const LinePlace& place) {
    return layout_ == EntryKind::kListing && verdict.markOnLineOne && place.number == 1;
  };
  const auto line = [&](const LinePlace& place) {
    const std::string_view text = bytes.substr(place.begin, place.end - place.begin);
    return marked(place) ? WithoutMark(text) : text;
  };
  if (exactName_.empty() && verdict.lines == own_) {
    // Names and lines read alike: no piece decodes differently from the
    // block's stretches, which are cut only at line ends, as no character
    // spans a TAB, CR or LF. Only a listed line 1 (the first entry, if
    // any) may need its mark left out.
    if (!places_.empty() && marked(places_.front())) {
      const LinePlace& first = places_.front();
      form.Lines(bytes.substr(fileBegin_, first.begin - fileBegin_), verdict.lines);
      form.Decoded(line(first), verdict.lines);
      form.Lines(bytes.substr(first.end, fileBegin_ + file.size() - first.end), verdict.lines);
    } else {
      form.Lines(file, verdict.lines);
    }
    return;
  }
  const Bytes name =
      exactName_.empty() ? form.Piece(name_, own_) : form.Piece(exactName_, TextEncoding::kUtf8);
  std::size_t entry = fileBegin_;
  for (const LinePlace& place : places_) {
    form.text += name;
    form.Ascii(bytes.substr(entry + name_.size(), place.begin - entry - name_.size()));
    form.Decoded(line(place), verdict.lines);
    form.Ascii(kEntryEnd);
    entry = place.end + kEntryEnd.size();
  }
}

// Whether the file's entries as found are already their UTF-8 form, as
// they are where names, lines and the program all speak valid UTF-8.
bool ReportWriter::SameInUtf8(std::string_view file, const EncodingVerdict& verdict) const {
  const bool markShown = !places_.empty() && layout_ == EntryKind::kListing &&
                         verdict.markOnLineOne && places_.front().number == 1;
  return exactName_.empty() && own_ == TextEncoding::kUtf8 &&
         verdict.lines == TextEncoding::kUtf8 && !markShown && IsValidUtf8(file);
}

// The bytes so far are the UTF-8 text's beginning; from here on the text
// is written apart, and the bytes keep only the current file's entries.
void ReportWriter::StopSharing() {
  utf8_ = std::make_unique<Form>(TextEncoding::kUtf8, *converter_);
  utf8_->text = ByteBuffer(bytes_.view().substr(0, fileBegin_));
  utf8Shared_ = false;
}

void ReportWriter::EndFile(const EncodingVerdict& verdict) {
  const std::string_view file = bytes_.view().substr(fileBegin_);
  ForUtf16([&](Form& form) { AppendFile(form, file, verdict); });
  if (forms_.text == ReportForms::Text::kUtf8) {
    if (utf8Shared_ && !SameInUtf8(file, verdict)) StopSharing();
    if (!utf8Shared_) {
      AppendFile(*utf8_, file, verdict);
      if (fileBegin_ > 0) {
        // The bytes that were the text until now: only the file's own are
        // needed from here on, and none once they are written.
        bytes_ = ByteBuffer();
      } else {
        bytes_.clear();
      }
    }
  }
  places_.clear();
}

Report ReportWriter::Take() {
  Report report;
  if (forms_.text == ReportForms::Text::kUtf8 && !utf8Shared_) {
    report.text = std::move(utf8_->text);
  } else {
    report.text = std::move(bytes_);
  }
  if (utf16_) report.utf16 = std::move(utf16_->text);
  return report;
}

}  // namespace lodwen
