// The one writer of a report: the sinks hand it each file's entries as the
// search finds them, and once the file's encoding is known it writes them
// in every form the host asked for. Entries go straight into their place in
// the report's block as the bytes the files hold (the form lodwen-report and
// the Windows clipboard's text take whole); the Unicode forms are made from
// that place a file at a time, when its encoding is known, from what the
// writer itself noted while writing: nothing is read back to learn where an
// entry's pieces are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/host.h"
#include "core/text_encoding.h"
#include "search/line_query.h"
#include "search/report_format.h"

namespace lodwen {

// The forms a host asks a report in.
struct ReportForms {
  enum class Text {
    kBytes,  // the header in the program's own encoding, names and lines as the files hold them
    kUtf8,   // every piece decoded from the encoding it is in
  };
  Text text = Text::kBytes;
  // UTF-16LE beside the text, for a clipboard that keeps a Unicode form. A
  // courtesy: when it cannot be made (no memory, a converter that fails),
  // the report comes without it.
  bool utf16 = false;
};

// A finished report, in the forms asked for.
struct Report {
  ByteBuffer text;
  std::optional<ByteBuffer> utf16;  // only where asked for and made
};

class ReportWriter {
 public:
  // `own`: the encoding of the program's texts, the key as held and the
  // entry names; `converter` is needed when a Unicode form is asked for.
  ReportWriter(EntryKind layout, ReportForms forms, TextEncoding own, TextConverter* converter);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // The header line: the program's heading and the key as held.
  void Header(std::string_view heading, std::string_view key);
  // The next file's entries carry `name`; where the name stands in for one
  // the program's encoding cannot spell, `exactName` is the real one in
  // UTF-8 (empty otherwise).
  void BeginFile(Bytes name, Bytes exactName);
  const Bytes& Name() const { return name_; }
  // The file's search starts over: what it gave so far is void.
  void Restart();
  // An entry of the file, written straight into its place. `line` is a
  // listing's only. Inline: a dense listing writes one per line.
  void Entry(std::uint64_t number, std::string_view line) {
    const std::size_t room = EntryRoom(layout_, name_.size(), line.size());
    char* const at = bytes_.Extend(room);
    char* const end = WriteEntry(at, layout_, name_, number, line);
    bytes_.Truncate(bytes_.size() - static_cast<std::size_t>(at + room - end));
    if (!unicode_) return;
    const std::size_t lineEnd = bytes_.size() - kEntryEnd.size();
    const LinePlace place{lineEnd - line.size(), lineEnd, number};
    places_.push_back(place);
  }
  // The file is searched and its encoding known: its entries in every form.
  void EndFile(const EncodingVerdict& verdict);
  // The whole report.
  Report Take();

 private:
  // Where an entry's line lies in the block, and its number.
  struct LinePlace {
    std::size_t begin;
    std::size_t end;
    std::uint64_t number;
  };
  class Form;

  template <typename Make>
  void ForUtf16(Make make);
  void AppendFile(Form& form, std::string_view file, const EncodingVerdict& verdict);
  bool SameInUtf8(std::string_view file, const EncodingVerdict& verdict) const;
  void StopSharing();

  const EntryKind layout_;
  const ReportForms forms_;
  const TextEncoding own_;
  TextConverter* const converter_;
  // The entries as the files hold them: the report's text when that is its
  // form, or while every piece so far reads the same in UTF-8; otherwise
  // only the current file's, until its encoding is known.
  ByteBuffer bytes_;
  bool utf8Shared_ = false;      // bytes_ is the UTF-8 text as well
  std::unique_ptr<Form> utf8_;   // the UTF-8 text, once it parts from the bytes
  std::unique_ptr<Form> utf16_;  // the UTF-16LE form beside the text
  bool unicode_ = false;         // some form is decoded, so lines are noted
  Bytes name_;
  Bytes exactName_;
  std::size_t fileBegin_ = 0;  // where the current file's entries begin
  // Where the current file's lines lie, noted while a Unicode form is asked
  // for: the name and the lines may then be in different encodings.
  std::vector<LinePlace> places_;
};

}  // namespace lodwen
