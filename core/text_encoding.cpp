#include "core/text_encoding.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/encoding.h"
#include "core/utf8_check_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lodwen {
namespace {

// The first position in [from, size) holding a byte of 0x80 or more, or (with
// `stopAtNul`) a NUL; `size` if none. Most text is ASCII for long stretches,
// so this is where validation spends its time.
std::size_t SkipAscii(const unsigned char* p, std::size_t from, std::size_t size, bool stopAtNul) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto flagged = [&](const unsigned char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return stopAtNul ? _mm_or_si128(v, _mm_cmpeq_epi8(v, zero)) : v;
  };
  while (i + 64 <= size) {
    const __m128i any = _mm_or_si128(_mm_or_si128(flagged(p + i), flagged(p + i + 16)),
                                     _mm_or_si128(flagged(p + i + 32), flagged(p + i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    i += 64;
  }
  while (i + 16 <= size) {
    const int mask = _mm_movemask_epi8(flagged(p + i));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#else
  constexpr std::uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  while (i + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    std::uint64_t flags = w & kHigh;
    if (stopAtNul) flags |= (w - kOnes) & ~w & kHigh;
    if (flags != 0) break;
    i += 8;
  }
#endif
  while (i < size && p[i] < 0x80 && !(stopAtNul && p[i] == 0)) ++i;
  return i;
}

// How a UTF-8 lead byte begins its sequence: the continuation bytes it needs
// and the range of the first of them (which rules out overlong forms,
// surrogates and code points past U+10FFFF); need < 0 when it begins none.
struct Lead {
  int need;
  unsigned char low, high;
};
constexpr Lead LeadOf(unsigned char c) {
  using B = unsigned char;
  if (c < 0x80) return {0, 0x80, 0xBF};
  if (c < 0xC2) return {-1, 0, 0};
  if (c < 0xE0) return {1, 0x80, 0xBF};
  if (c < 0xF0) return {2, B(c == 0xE0 ? 0xA0 : 0x80), B(c == 0xED ? 0x9F : 0xBF)};
  if (c < 0xF5) return {3, B(c == 0xF0 ? 0x90 : 0x80), B(c == 0xF4 ? 0x8F : 0xBF)};
  return {-1, 0, 0};
}

// The length of the well-formed UTF-8 sequence at p[i], 0 when none begins there.
std::size_t SequenceAt(const unsigned char* p, std::size_t i, std::size_t size) {
  const Lead lead = LeadOf(p[i]);
  if (lead.need < 0) return 0;
  const auto length = static_cast<std::size_t>(lead.need) + 1;
  if (size - i < length) return 0;
  if (lead.need > 0 && (p[i + 1] < lead.low || p[i + 1] > lead.high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (p[i + k] < 0x80 || p[i + k] > 0xBF) return 0;
  }
  return length;
}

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

#if defined(LODWEN_UTF8_SIMD)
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
  if (__builtin_cpu_supports("avx2")) return &utf8_check::kAvx2Check;
  if (__builtin_cpu_supports("ssse3")) return &utf8_check::kSsse3Check;
  return nullptr;
}
#endif

// Well-formed UTF-8, by the fastest means this CPU has.
bool ValidSequences(const unsigned char* p, std::size_t size, bool& sawNul) {
#if defined(LODWEN_UTF8_SIMD)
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

constexpr bool IsCp932TrailByte(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// The length of the character at p[i] as `encoding` divides its text.
std::size_t CharacterAt(TextEncoding encoding, const unsigned char* p, std::size_t i,
                        std::size_t size) {
  switch (encoding) {
    case TextEncoding::kCp932:
      return IsCp932LeadByte(p[i]) && i + 1 < size && IsCp932TrailByte(p[i + 1]) ? 2 : 1;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be: {
      if (size - i < 2) return 1;
      const bool le = encoding == TextEncoding::kUtf16Le;
      const auto unit = [&](std::size_t at) {
        return le ? p[at] | (p[at + 1] << 8) : (p[at] << 8) | p[at + 1];
      };
      const int first = unit(i);
      if (first >= 0xD800 && first <= 0xDBFF && size - i >= 4) {
        const int second = unit(i + 2);
        if (second >= 0xDC00 && second <= 0xDFFF) return 4;
      }
      return 2;
    }
    case TextEncoding::kUtf8:
      break;
  }
  const std::size_t length = SequenceAt(p, i, size);
  return length != 0 ? length : 1;
}

void AppendReplacement(TextEncoding to, Bytes& out) {
  switch (to) {
    case TextEncoding::kUtf8:
      out += "\xEF\xBF\xBD";
      return;
    case TextEncoding::kUtf16Le:
      out += "\xFD\xFF";
      return;
    case TextEncoding::kUtf16Be:
      out += "\xFF\xFD";
      return;
    case TextEncoding::kCp932:
      break;
  }
  throw std::invalid_argument("code page 932 has no replacement character");
}

// Characters per conversion once a text has shown that something in it does
// not decode: few enough that a bad stretch is found without converting the
// good ones many times, many enough that a mostly good text costs few calls.
constexpr std::size_t kCharactersPerRun = 256;

}  // namespace

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return ByteOrderMark{TextEncoding::kUtf8, 3};
  if (head.substr(0, 2) == "\xFF\xFE") return ByteOrderMark{TextEncoding::kUtf16Le, 2};
  if (head.substr(0, 2) == "\xFE\xFF") return ByteOrderMark{TextEncoding::kUtf16Be, 2};
  return std::nullopt;
}

bool Utf8CheckSupported(Utf8Check check) {
  switch (check) {
    case Utf8Check::kScalar:
      return true;
#if defined(LODWEN_UTF8_SIMD)
    case Utf8Check::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case Utf8Check::kAvx2:
      return __builtin_cpu_supports("avx2");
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
#if defined(LODWEN_UTF8_SIMD)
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

void AppendValidUtf8(std::string_view text, Bytes& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t copied = 0;  // text before this is in `out`
  for (std::size_t i = SkipAscii(p, 0, size, false); i < size; i = SkipAscii(p, i, size, false)) {
    const std::size_t length = SequenceAt(p, i, size);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(text, copied, i - copied);
    AppendReplacement(TextEncoding::kUtf8, out);
    copied = ++i;
  }
  out.append(text, copied, size - copied);
}

void AppendAscii(std::string_view text, TextEncoding to, Bytes& out) {
  if (to == TextEncoding::kUtf8 || to == TextEncoding::kCp932) {
    out += text;
    return;
  }
  const bool le = to == TextEncoding::kUtf16Le;
  for (const char c : text) {
    out += le ? c : '\0';
    out += le ? '\0' : c;
  }
}

void AppendDecoded(std::string_view text, TextEncoding from, TextEncoding to,
                   TextConverter& converter, Bytes& out) {
  if (from == TextEncoding::kUtf8) {
    if (to == TextEncoding::kUtf8) {
      AppendValidUtf8(text, out);
      return;
    }
    if (IsValidUtf8(text) && converter.Convert(text, from, to, out)) return;
  } else if (from == TextEncoding::kCp932 && IsAscii(text)) {
    AppendAscii(text, to, out);  // code page 932 keeps ASCII as it is
    return;
  } else if (converter.Convert(text, from, to, out)) {
    return;
  }
  // Something in it does not decode: a run at a time, and a run that fails
  // character by character.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    std::size_t end = i;
    for (std::size_t k = 0; k < kCharactersPerRun && end < size; ++k) {
      end += CharacterAt(from, p, end, size);
    }
    if (!converter.Convert(text.substr(i, end - i), from, to, out)) {
      for (std::size_t at = i; at < end;) {
        const std::size_t length = CharacterAt(from, p, at, size);
        if (!converter.Convert(text.substr(at, length), from, to, out)) AppendReplacement(to, out);
        at += length;
      }
    }
    i = end;
  }
}

std::optional<Bytes> ExactForm(std::string_view text, TextEncoding from, TextEncoding to,
                               TextConverter& converter) {
  Bytes form, back;
  if (!converter.Convert(text, from, to, form) || !converter.Convert(form, to, from, back) ||
      back != text) {
    return std::nullopt;
  }
  return form;
}

}  // namespace lodwen
