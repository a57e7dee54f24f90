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

#if defined(LODWEN_X86_64)
// The same by a vector check (utf8_check_x86.cpp), 16 or 32 bytes at a time.
bool ValidVector(const utf8_check::VectorCheck& check, const unsigned char* p, std::size_t size,
                 bool& sawNul) {
  // The last partial block padded with blanks, which end whatever is unfinished.
  alignas(utf8_check::kMaxWidth) unsigned char last[utf8_check::kMaxWidth];
  std::memset(last, ' ', sizeof last);
  const std::size_t whole = size & ~(check.width - 1);
  if (whole < size) std::memcpy(last, p + whole, size - whole);
  return check.run(p, whole, whole < size ? last : nullptr, sawNul);
}

// The vector check this CPU runs fastest; none when it has neither set.
const utf8_check::VectorCheck* ChooseVectorCheck() {
  if (CpuHas(CpuFeature::kAvx2)) return &utf8_check::kAvx2Check;
  if (CpuHas(CpuFeature::kSsse3)) return &utf8_check::kSsse3Check;
  return nullptr;
}
#endif

// Well-formed UTF-8, by the fastest means this CPU has.
bool ValidSequences(const unsigned char* p, std::size_t size, bool& sawNul) {
#if defined(LODWEN_X86_64)
  static const utf8_check::VectorCheck* const vector = ChooseVectorCheck();
  if (vector != nullptr) return ValidVector(*vector, p, size, sawNul);
#endif
  return ValidScalar(p, size, sawNul);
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
  switch (check) {
    case Utf8Check::kScalar:
      return true;
#if defined(LODWEN_X86_64)
    case Utf8Check::kSsse3:
      return CpuHas(CpuFeature::kSsse3);
    case Utf8Check::kAvx2:
      return CpuHas(CpuFeature::kAvx2);
#else
    default:
      break;
#endif
  }
  return false;
}

bool IsValidUtf8With(Utf8Check check, std::string_view text) {
  if (!Utf8CheckSupported(check)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  bool sawNul = false;
  bool valid = true;
  switch (check) {
    case Utf8Check::kScalar:
      valid = ValidScalar(p, text.size(), sawNul);
      break;
#if defined(LODWEN_X86_64)
    case Utf8Check::kSsse3:
      valid = ValidVector(utf8_check::kSsse3Check, p, text.size(), sawNul);
      break;
    case Utf8Check::kAvx2:
      valid = ValidVector(utf8_check::kAvx2Check, p, text.size(), sawNul);
      break;
#else
    default:
      break;
#endif
  }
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
