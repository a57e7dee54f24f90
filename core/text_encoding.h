// The encodings of the files' text, as far as the core decides them itself:
// byte-order marks, whether bytes are UTF-8, and text brought into UTF-8 or
// UTF-16 with U+FFFD for what does not decode. What a code page 932 byte
// means is always the host converter's answer, never ours.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/host.h"

namespace lodwen {

// A byte-order mark at the start of a file: its encoding and its length.
struct ByteOrderMark {
  TextEncoding encoding;
  std::size_t size;
};
// The mark that `head` (the file's first bytes: three, or all it has)
// begins with, if any.
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view head);

// Whether every byte is below 0x80.
bool IsAscii(std::string_view text);
// Whether all of `text` is well-formed UTF-8 (a NUL is a character like any).
bool IsValidUtf8(std::string_view text);

// The ways this build can check UTF-8; the fastest the CPU runs is used.
// Each gives the same answers, which the tests hold them to.
enum class Utf8Check { kScalar, kSsse3, kAvx2 };
bool Utf8CheckSupported(Utf8Check check);
// IsValidUtf8 by that way; false also when it is not supported.
bool IsValidUtf8With(Utf8Check check, std::string_view text);

// Whether a text fed piece by piece is UTF-8 as far as its first NUL, where
// the line rules end it. Long runs of ASCII cost a vector compare per 16
// bytes; once the answer is settled (a byte that is not UTF-8, or the NUL),
// feeding costs nothing.
class Utf8Validator {
 public:
  void Feed(const unsigned char* data, std::size_t size);
  // After the last piece, when the text ended there: a sequence left
  // unfinished makes it invalid.
  void Finish();
  bool Invalid() const { return state_ == State::kInvalid; }
  // Nothing fed later can change the answer.
  bool Settled() const { return state_ != State::kOpen; }
  // The first three bytes fed were EF BB BF.
  bool StartsWithUtf8Mark() const;

 private:
  enum class State { kOpen, kInvalid, kEnded };
  // One more byte of the sequence under way; false (and settled as
  // invalid) when it is out of range, a NUL among such bytes.
  bool TakeContinuation(unsigned char c);

  State state_ = State::kOpen;
  int need_ = 0;                            // continuation bytes the sequence under way still needs
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range its next byte must lie in
  unsigned char head_[3] = {};
  std::size_t headSize_ = 0;
};

// Appends `text` with every byte at which no well-formed UTF-8 sequence
// begins replaced by U+FFFD, one replacement per such byte: the rule GLib
// shows file names by (g_filename_display_name, g_utf8_make_valid), kept
// here so that lodwen-report gives the Linux program's text without GLib.
// iconv has no such repair: it only stops at the first bad byte.
void AppendValidUtf8(std::string_view text, Bytes& out);

// Appends `text`, read in `from`, as `to` (kUtf8 or kUtf16Le), each
// character that does not decode becoming U+FFFD. A character is what the
// encoding makes one: a code page 932 lead byte with a trail byte, a UTF-16
// surrogate pair, a UTF-8 sequence; a lead without its trail, a lone
// surrogate, a stray byte are one character each. UTF-8 is repaired by the
// rule of AppendValidUtf8. Text that converts whole costs one conversion.
void AppendDecoded(std::string_view text, TextEncoding from, TextEncoding to,
                   TextConverter& converter, Bytes& out);

// Appends ASCII bytes (the report's TABs, digits and line ends) as `to`.
void AppendAscii(std::string_view text, TextEncoding to, Bytes& out);

// The bytes that are `text` in `to`: they convert back to `text` unchanged.
// Nothing when some character has no form there, or only one that reads
// back as another (glibc writes the yen sign as "\", which reads back as a
// backslash).
std::optional<Bytes> ExactForm(std::string_view text, TextEncoding from, TextEncoding to,
                               TextConverter& converter);

}  // namespace lodwen
