#include "encoding/utf8_check.h"

#include <cstring>

#include "core/cpu_features.h"
#include "encoding/utf8_internal.h"

namespace lodwen {
namespace {

using utf8_check::Lead;
using utf8_check::LeadOf;
using utf8_check::SequenceAt;
using utf8_check::SkipAscii;

// Whether `size` bytes from p, begun and ended at sequence boundaries, are
// well-formed UTF-8 (a NUL counting as ASCII); `sawNul` says whether there
// is a NUL among them. Scalar.
bool ValidScalar(const unsigned char* p, std::size_t size, bool& sawNul) {
  sawNul = std::memchr(p, 0, size) != nullptr;
  for (std::size_t i = SkipAscii(p, 0, size, false); i < size; i = SkipAscii(p, i, size, false)) {
    const std::size_t length = SequenceAt(p, i, size);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Its blocks are single bytes: nothing is ever left over.
bool RunScalar(const unsigned char* p, std::size_t whole, const unsigned char*, bool& sawNul) {
  return ValidScalar(p, whole, sawNul);
}
constexpr utf8_check::CheckKernel kScalarCheck{1, RunScalar};

constexpr KernelRow<Utf8Check, utf8_check::CheckKernel> kRows[] = {
    {Utf8Check::kScalar, CpuFeature::kNone, &kScalarCheck},
#if defined(LODWEN_X86_64)
    {Utf8Check::kSsse3, CpuFeature::kSsse3, &utf8_check::kSsse3Check},
    {Utf8Check::kAvx2, CpuFeature::kAvx2, &utf8_check::kAvx2Check},
#endif
};
constexpr KernelChoice kChoice(kRows);
static_assert(kChoice.WellFormed());

// The same by `check`, `check.width` bytes at a time.
bool Valid(const utf8_check::CheckKernel& check, const unsigned char* p, std::size_t size,
           bool& sawNul) {
  const std::size_t whole = size & ~(check.width - 1);
  if (whole == size) return check.run(p, whole, nullptr, sawNul);
  // The last partial block padded with blanks, which end whatever is unfinished.
  alignas(utf8_check::kMaxWidth) unsigned char last[utf8_check::kMaxWidth];
  std::memset(last, ' ', sizeof last);
  std::memcpy(last, p + whole, size - whole);
  return check.run(p, whole, last, sawNul);
}

// Well-formed UTF-8, by the fastest means this CPU has.
bool ValidSequences(const unsigned char* p, std::size_t size, bool& sawNul) {
  static const utf8_check::CheckKernel& fastest = kChoice.AtMost(kChoice.Fastest());
  return Valid(fastest, p, size, sawNul);
}

// Where whole sequences end in [from, end): `end`, or the start of a
// sequence that `end` cuts short. Bytes that are not UTF-8 may fall either
// side: the check of either side finds them.
std::size_t WholeSequencesEnd(const unsigned char* p, std::size_t from, std::size_t end) {
  for (std::size_t back = 1; back <= 3 && back <= end - from; ++back) {
    const unsigned char c = p[end - back];
    if (c < 0x80) break;
    if (c >= 0xC0)
      return LeadOf(c).need >= static_cast<int>(back) || LeadOf(c).need < 0 ? end - back : end;
  }
  return end;
}

}  // namespace

bool Utf8CheckSupported(Utf8Check check) {
  return kChoice.Runs(check);
}

bool IsValidUtf8With(Utf8Check check, std::string_view text) {
  if (!Utf8CheckSupported(check)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  bool sawNul = false;
  const bool valid = Valid(kChoice.AtMost(check), p, text.size(), sawNul);
  return valid && sawNul == (std::memchr(p, 0, text.size()) != nullptr);
}

bool IsAscii(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return SkipAscii(p, 0, text.size(), false) == text.size();
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const std::size_t ascii = SkipAscii(p, 0, size, false);
  bool sawNul = false;
  return ValidSequences(p + ascii, size - ascii, sawNul);
}

bool Utf8Validator::TakeContinuation(unsigned char c) {
  if (c < low_ || c > high_) {
    state_ = State::kInvalid;
    return false;
  }
  low_ = 0x80;
  high_ = 0xBF;
  --need_;
  return true;
}

void Utf8Validator::Feed(const unsigned char* data, std::size_t size) {
  if (state_ != State::kOpen) return;
  for (std::size_t k = 0; headSize_ < sizeof head_ && k < size; ++k) head_[headSize_++] = data[k];
  std::size_t i = 0;
  // The sequence the last piece left unfinished, byte by byte.
  while (need_ > 0 && i < size) {
    if (!TakeContinuation(data[i])) return;
    ++i;
  }
  // Then whole sequences in bulk, up to the last sequence that this piece
  // holds whole (and, in the rare piece that has one, the first NUL); the
  // rest goes byte by byte below.
  i = SkipAscii(data, i, size, true);
  if (i == size) return;
  if (data[i] == 0) {
    state_ = State::kEnded;
    return;
  }
  std::size_t whole = WholeSequencesEnd(data, i, size);
  bool sawNul = false;
  bool valid = ValidSequences(data + i, whole - i, sawNul);
  if (sawNul) {
    const auto* nul = static_cast<const unsigned char*>(std::memchr(data + i, 0, whole - i));
    whole = WholeSequencesEnd(data, i, static_cast<std::size_t>(nul - data));
    valid = ValidSequences(data + i, whole - i, sawNul);
  }
  if (!valid) {
    state_ = State::kInvalid;
    return;
  }
  i = whole;
  while (i < size) {
    if (need_ > 0) {
      if (!TakeContinuation(data[i])) return;
      ++i;
      continue;
    }
    i = SkipAscii(data, i, size, true);
    if (i == size) return;
    if (data[i] == 0) {
      state_ = State::kEnded;
      return;
    }
    const Lead lead = LeadOf(data[i]);
    if (lead.need < 0) {
      state_ = State::kInvalid;
      return;
    }
    need_ = lead.need;
    low_ = lead.low;
    high_ = lead.high;
    ++i;
  }
}

void Utf8Validator::Finish() {
  if (state_ == State::kOpen && need_ > 0) state_ = State::kInvalid;
}

bool Utf8Validator::StartsWithUtf8Mark() const {
  return headSize_ == 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF;
}

}  // namespace lodwen
