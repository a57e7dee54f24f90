// Whether bytes are UTF-8: whole texts at once, or a file's text fed piece
// by piece as the line search reads it. The x86-64 vector checks are used
// where the CPU runs them (utf8_check_x86.cpp).
#pragma once

#include <cstddef>
#include <string_view>

namespace lodwen {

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

}  // namespace lodwen
