#include "core/text_encoding.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LODWEN_UTF8_SIMD 1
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
// The same 16 or 32 bytes at a time: each byte classified by table look-ups
// on its own high nibble and the previous byte's two nibbles, which together
// tell every error of a two-byte window; the third and fourth bytes of
// longer sequences are checked by what stands two and three bytes before
// (the lookup method of Keiser and Lemire, "Validating UTF-8 in less than
// one instruction per byte", 2021). The NULs are noted in the same pass.
constexpr char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
               kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6,
               kOverlong4 = 1 << 6;
constexpr char kTwoConts = static_cast<char>(1 << 7);
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr char kCont8 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
constexpr char kCont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
constexpr char kContAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
// By the previous byte's high nibble, its low nibble, and this byte's high nibble.
#define LODWEN_FIRST_HIGH                                                                    \
  kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, \
      kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,                    \
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4
#define LODWEN_FIRST_LOW                                                                  \
  kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,     \
      kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, \
      kLarge | kSurrogate, kLarge, kLarge
#define LODWEN_SECOND_HIGH                                                                        \
  kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kCont8, \
      kCont9, kContAB, kContAB, kTooShort, kTooShort, kTooShort, kTooShort
// The last byte may not begin a sequence, the one before not a three- or
// four-byte one, the third last not a four-byte one.
constexpr char kLast3 = static_cast<char>(0xF0 - 1), kLast2 = static_cast<char>(0xE0 - 1),
               kLast1 = static_cast<char>(0xC0 - 1);

__attribute__((target("ssse3"))) bool ValidSsse3(const unsigned char* p, std::size_t size,
                                                 bool& sawNul) {
  const __m128i firstHigh = _mm_setr_epi8(LODWEN_FIRST_HIGH);
  const __m128i firstLow = _mm_setr_epi8(LODWEN_FIRST_LOW);
  const __m128i secondHigh = _mm_setr_epi8(LODWEN_SECOND_HIGH);
  const __m128i lastMax =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, kLast3, kLast2, kLast1);
  const __m128i nibble = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
  __m128i error = zero, previous = zero, incomplete = zero, nul = zero;
  // The last partial block padded with blanks, which end whatever is unfinished.
  alignas(16) unsigned char last[16];
  std::memset(last, ' ', sizeof last);
  const std::size_t whole = size & ~std::size_t{15};
  if (whole < size) std::memcpy(last, p + whole, size - whole);
  for (std::size_t i = 0; i < size; i += 16) {
    const __m128i input =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(i < whole ? p + i : last));
    nul = _mm_or_si128(nul, _mm_cmpeq_epi8(input, zero));
    if (_mm_movemask_epi8(input) == 0) {
      error = _mm_or_si128(error, incomplete);
      incomplete = zero;
    } else {
      const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
      const __m128i high1 =
          _mm_shuffle_epi8(firstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
      const __m128i low1 = _mm_shuffle_epi8(firstLow, _mm_and_si128(prev1, nibble));
      const __m128i high2 =
          _mm_shuffle_epi8(secondHigh, _mm_and_si128(_mm_srli_epi16(input, 4), nibble));
      const __m128i special = _mm_and_si128(_mm_and_si128(high1, low1), high2);
      const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
      const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
      const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
      const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
      const __m128i must23 =
          _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
      error = _mm_or_si128(error, _mm_xor_si128(must23, special));
      incomplete = _mm_subs_epu8(input, lastMax);
    }
    previous = input;
  }
  error = _mm_or_si128(error, incomplete);
  sawNul = _mm_movemask_epi8(nul) != 0;
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, zero)) == 0xFFFF;
}

__attribute__((target("avx2"))) bool ValidAvx2(const unsigned char* p, std::size_t size,
                                               bool& sawNul) {
  const __m256i firstHigh = _mm256_setr_epi8(LODWEN_FIRST_HIGH, LODWEN_FIRST_HIGH);
  const __m256i firstLow = _mm256_setr_epi8(LODWEN_FIRST_LOW, LODWEN_FIRST_LOW);
  const __m256i secondHigh = _mm256_setr_epi8(LODWEN_SECOND_HIGH, LODWEN_SECOND_HIGH);
  const __m256i lastMax =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, kLast3, kLast2, kLast1);
  const __m256i nibble = _mm256_set1_epi8(0x0F), zero = _mm256_setzero_si256();
  __m256i error = zero, previous = zero, incomplete = zero, nul = zero;
  alignas(32) unsigned char last[32];
  std::memset(last, ' ', sizeof last);
  const std::size_t whole = size & ~std::size_t{31};
  if (whole < size) std::memcpy(last, p + whole, size - whole);
  for (std::size_t i = 0; i < size; i += 32) {
    const __m256i input =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i < whole ? p + i : last));
    nul = _mm256_or_si256(nul, _mm256_cmpeq_epi8(input, zero));
    if (_mm256_movemask_epi8(input) == 0) {
      error = _mm256_or_si256(error, incomplete);
      incomplete = zero;
    } else {
      // The bytes before each of this block's: the previous block's upper
      // half beside this one's lower half, shifted in lane by lane.
      const __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
      const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
      const __m256i high1 =
          _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
      const __m256i low1 = _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble));
      const __m256i high2 =
          _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
      const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);
      const __m256i prev2 = _mm256_alignr_epi8(input, before, 14);
      const __m256i prev3 = _mm256_alignr_epi8(input, before, 13);
      const __m256i third =
          _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
      const __m256i fourth =
          _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
      const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                              _mm256_set1_epi8(static_cast<char>(0x80)));
      error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
      incomplete = _mm256_subs_epu8(input, lastMax);
    }
    previous = input;
  }
  error = _mm256_or_si256(error, incomplete);
  sawNul = !_mm256_testz_si256(nul, nul);
  return _mm256_testz_si256(error, error) != 0;
}
#undef LODWEN_FIRST_HIGH
#undef LODWEN_FIRST_LOW
#undef LODWEN_SECOND_HIGH

using ValidRun = bool (*)(const unsigned char*, std::size_t, bool&);

ValidRun ChooseValidRun() {
  if (__builtin_cpu_supports("avx2")) return ValidAvx2;
  if (__builtin_cpu_supports("ssse3")) return ValidSsse3;
  return ValidScalar;
}
#endif

// Well-formed UTF-8, by the fastest means this CPU has.
bool ValidSequences(const unsigned char* p, std::size_t size, bool& sawNul) {
#if defined(LODWEN_UTF8_SIMD)
  static const ValidRun valid = ChooseValidRun();
  return valid(p, size, sawNul);
#else
  return ValidScalar(p, size, sawNul);
#endif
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
      valid = ValidSsse3(p, text.size(), sawNul);
      break;
    case Utf8Check::kAvx2:
      valid = ValidAvx2(p, text.size(), sawNul);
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

void Utf8Validator::Feed(const unsigned char* data, std::size_t size) {
  if (state_ != State::kOpen) return;
  for (std::size_t k = 0; headSize_ < sizeof head_ && k < size; ++k) head_[headSize_++] = data[k];
  std::size_t i = 0;
  // The sequence the last piece left unfinished, byte by byte.
  while (need_ > 0 && i < size) {
    const unsigned char c = data[i];
    if (c < low_ || c > high_) {
      state_ = State::kInvalid;
      return;
    }
    low_ = 0x80;
    high_ = 0xBF;
    --need_;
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
      const unsigned char c = data[i];
      if (c < low_ || c > high_) {  // a NUL here, too, cuts the sequence short
        state_ = State::kInvalid;
        return;
      }
      low_ = 0x80;
      high_ = 0xBF;
      --need_;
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
