// The x86-64 UTF-8 checks: SSSE3 and AVX2, which the table in
// utf8_check.cpp hands work to only when the CPU has them. Each set
// gives its vector traits; the check itself is written once, in
// utf8_check_x86_kernels.inc.
#include "encoding/utf8_internal.h"

#if defined(LODWEN_X86_64)

#include <immintrin.h>

#include "core/cpu_features.h"

#include <cstddef>

namespace lodwen::utf8_check {
namespace {

// Each block's bytes are classified by table look-ups on their own high
// nibble and the previous byte's two nibbles, which together tell every
// error of a two-byte window; the third and fourth bytes of longer sequences
// are checked by what stands two and three bytes before (the lookup method
// of Keiser and Lemire, "Validating UTF-8 in less than one instruction per
// byte", 2021). The NULs are noted in the same pass.
constexpr unsigned char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2,
                        kTooLarge = 1 << 3, kSurrogate = 1 << 4, kOverlong2 = 1 << 5,
                        kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6, kTwoConts = 1 << 7;
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoConts;
constexpr unsigned char kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr unsigned char kCont8 =
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
constexpr unsigned char kCont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
constexpr unsigned char kContAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
// By the previous byte's high nibble, its low nibble, and this byte's high nibble.
constexpr unsigned char kFirstHigh[16] = {kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTooLong,
                                          kTwoConts,
                                          kTwoConts,
                                          kTwoConts,
                                          kTwoConts,
                                          kTooShort | kOverlong2,
                                          kTooShort,
                                          kTooShort | kOverlong3 | kSurrogate,
                                          kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
constexpr unsigned char kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                         kCarry | kOverlong2,
                                         kCarry,
                                         kCarry,
                                         kCarry | kTooLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge,
                                         kLarge | kSurrogate,
                                         kLarge,
                                         kLarge};
constexpr unsigned char kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kCont8,    kCont9,    kContAB,   kContAB,   kTooShort, kTooShort, kTooShort, kTooShort};
// The most each byte of the last block may be: the last byte may not begin
// a sequence, the one before not a three- or four-byte one, the third last
// not a four-byte one. A block takes the end of it.
constexpr unsigned char kLastMax[kMaxWidth] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

// ---- SSSE3 -----------------------------------------------------------------

LODWEN_TARGET_PUSH("ssse3")
namespace ssse3 {

struct Ssse3 {
  using Vec = __m128i;
  static constexpr std::size_t kWidth = 16;

  static Vec Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vec Splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static Vec Zero() { return _mm_setzero_si128(); }
  static Vec Table(const unsigned char (&table)[16]) { return Load(table); }
  static Vec Shuffle(Vec table, Vec indices) { return _mm_shuffle_epi8(table, indices); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  static Vec SubsU8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
  static Vec ShiftRight4(Vec x) { return _mm_srli_epi16(x, 4); }
  static Vec CmpEqZero(Vec x) { return _mm_cmpeq_epi8(x, _mm_setzero_si128()); }
  static bool AnyHigh(Vec x) { return _mm_movemask_epi8(x) != 0; }
  static bool AllZero(Vec x) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF;
  }
  template <int kN>
  static Vec Prev(Vec input, Vec previous) {
    return _mm_alignr_epi8(input, previous, 16 - kN);
  }
};

#include "encoding/utf8_check_x86_kernels.inc"

}  // namespace ssse3
LODWEN_TARGET_POP

// ---- AVX2 ------------------------------------------------------------------

LODWEN_TARGET_PUSH("avx2")
namespace avx2 {

struct Avx2 {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;

  static Vec Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vec Splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static Vec Zero() { return _mm256_setzero_si256(); }
  static Vec Table(const unsigned char (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  }
  // pshufb looks up within each 16-byte lane: hence the table in both.
  static Vec Shuffle(Vec table, Vec indices) { return _mm256_shuffle_epi8(table, indices); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static Vec SubsU8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
  static Vec ShiftRight4(Vec x) { return _mm256_srli_epi16(x, 4); }
  static Vec CmpEqZero(Vec x) { return _mm256_cmpeq_epi8(x, _mm256_setzero_si256()); }
  static bool AnyHigh(Vec x) { return _mm256_movemask_epi8(x) != 0; }
  static bool AllZero(Vec x) { return _mm256_testz_si256(x, x) != 0; }
  // alignr shifts within each lane: the bytes before each of this block's
  // are the previous block's upper half beside this one's lower half,
  // shifted in lane by lane.
  template <int kN>
  static Vec Prev(Vec input, Vec previous) {
    const Vec before = _mm256_permute2x128_si256(previous, input, 0x21);
    return _mm256_alignr_epi8(input, before, 16 - kN);
  }
};

#include "encoding/utf8_check_x86_kernels.inc"

}  // namespace avx2
LODWEN_TARGET_POP

}  // namespace

const CheckKernel kSsse3Check{ssse3::Ssse3::kWidth, ssse3::Check<ssse3::Ssse3>::Run};
const CheckKernel kAvx2Check{avx2::Avx2::kWidth, avx2::Check<avx2::Avx2>::Run};

}  // namespace lodwen::utf8_check

#endif  // LODWEN_X86_64
