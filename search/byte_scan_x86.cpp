// The x86-64 kernels: SSE2, which every x86-64 CPU has, and AVX2 and
// AVX-512BW, which the table in byte_scan.cpp hands out only when the CPU
// has them. Each set gives its vector traits; the kernels themselves are
// written once, in byte_scan_x86_kernels.inc.
#include "search/byte_scan_internal.h"

#if defined(LODWEN_X86_64)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace lodwen::byte_scan {
namespace {

// How a probe byte is compared. kSingle: each has one value. kOneBit: the two
// values of each differ in one bit (a letter's two cases), so setting that
// bit and comparing once finds both. kTwo: two compares (space and TAB).
enum ProbeMode { kSingle, kOneBit, kTwo };

inline bool OneBitApart(unsigned char a, unsigned char b) {
  const unsigned x = a ^ b;
  return (x & (x - 1)) == 0;
}

inline int ModeOf(const ProbePair& pair) {
  if (pair.first[0] == pair.first[1] && pair.second[0] == pair.second[1]) return kSingle;
  if (OneBitApart(pair.first[0], pair.first[1]) && OneBitApart(pair.second[0], pair.second[1])) {
    return kOneBit;
  }
  return kTwo;
}

// The four bytes the vectors are filled with: the values, or for kOneBit
// each value with its bit set and the bit itself.
using ProbeBytes = std::array<unsigned char, 4>;

template <int kMode>
inline ProbeBytes BytesOf(const ProbePair& pair) {
  if constexpr (kMode == kOneBit) {
    const auto m1 = static_cast<unsigned char>(pair.first[0] ^ pair.first[1]);
    const auto m2 = static_cast<unsigned char>(pair.second[0] ^ pair.second[1]);
    return {static_cast<unsigned char>(pair.first[0] | m1), m1,
            static_cast<unsigned char>(pair.second[0] | m2), m2};
  } else {
    return {pair.first[0], pair.first[1], pair.second[0], pair.second[1]};
  }
}

inline unsigned Ctz(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}
inline std::uint64_t Popcount(std::uint64_t bits) {
  return static_cast<std::uint64_t>(__builtin_popcountll(bits));
}
// Bits 0 to at - 1.
inline std::uint64_t Below(std::size_t at) {
  return (std::uint64_t{1} << at) - 1;
}

// What is left after SSE2's last round.
struct PortableKernels {
  template <int kMode>
  static std::size_t FindProbe(const unsigned char* data, std::size_t from, std::size_t size,
                               const ProbePair& pair) {
    return FindProbePortable(data, from, size, pair);
  }
  template <int kMode>
  static std::size_t FindProbeCounting(const unsigned char* data, std::size_t from,
                                       std::size_t size, const ProbePair& pair,
                                       std::uint64_t& ends) {
    return FindProbeCountingPortable(data, from, size, pair, ends);
  }
  static std::size_t FindStop(const unsigned char* data, std::size_t from, std::size_t size) {
    return FindStopPortable(data, from, size);
  }
};

// ---- SSE2 (every x86-64 CPU: the build's own target) -----------------------

namespace sse2 {

struct Sse2 {
  using Vec = __m128i;
  using Mask = __m128i;    // 0xFF in each byte that compares true
  using Counts = __m128i;  // line ends, one count in each byte
  using Narrower = PortableKernels;
  static constexpr std::size_t kWidth = 16;
  // A round adds at most 2 to a byte: 127 rounds stay below 256.
  static constexpr int kRoundsPerSum = 127;

  static Vec Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vec Splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static Vec OrBytes(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Mask Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Mask IsZero(Vec x) { return _mm_cmpeq_epi8(x, _mm_setzero_si128()); }
  static Mask EqWhere(Mask m, Vec a, Vec b) { return _mm_and_si128(m, _mm_cmpeq_epi8(a, b)); }
  static Mask NeWhere(Mask m, Vec a, Vec b) { return _mm_andnot_si128(_mm_cmpeq_epi8(a, b), m); }
  static Mask Or(Mask m, Mask n) { return _mm_or_si128(m, n); }
  static bool Any(Mask m) { return _mm_movemask_epi8(m) != 0; }
  static std::uint64_t Bits(Mask m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
  static Counts AddEnds(Counts counts, Mask e0, Mask e1) {
    return _mm_sub_epi8(counts, _mm_add_epi8(e0, e1));
  }
  static std::uint64_t SumEnds(Counts counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};

#include "search/byte_scan_x86_kernels.inc"

}  // namespace sse2

// ---- AVX2 ------------------------------------------------------------------

LODWEN_TARGET_PUSH("avx2,popcnt")
namespace avx2 {

struct Avx2 {
  using Vec = __m256i;
  using Mask = __m256i;
  using Counts = __m256i;
  using Narrower = sse2::Kernels<sse2::Sse2>;
  static constexpr std::size_t kWidth = 32;
  static constexpr int kRoundsPerSum = 127;

  static Vec Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vec Splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static Vec OrBytes(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Mask Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Mask IsZero(Vec x) { return _mm256_cmpeq_epi8(x, _mm256_setzero_si256()); }
  static Mask EqWhere(Mask m, Vec a, Vec b) { return _mm256_and_si256(m, _mm256_cmpeq_epi8(a, b)); }
  static Mask NeWhere(Mask m, Vec a, Vec b) {
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(a, b), m);
  }
  static Mask Or(Mask m, Mask n) { return _mm256_or_si256(m, n); }
  static bool Any(Mask m) { return !_mm256_testz_si256(m, m); }
  static std::uint64_t Bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }
  static Counts AddEnds(Counts counts, Mask e0, Mask e1) {
    return _mm256_sub_epi8(counts, _mm256_add_epi8(e0, e1));
  }
  static std::uint64_t SumEnds(Counts counts) {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
};

#include "search/byte_scan_x86_kernels.inc"

}  // namespace avx2
LODWEN_TARGET_POP

// ---- AVX-512BW -------------------------------------------------------------
// Byte compares land in mask registers: a probe's compares combine as plain
// bits, and a block's line ends are counted with one popcount.

LODWEN_TARGET_PUSH("avx512f,avx512bw,popcnt")
namespace avx512 {

struct Avx512 {
  using Vec = __m512i;
  using Mask = __mmask64;
  using Counts = std::uint64_t;
  using Narrower = avx2::Kernels<avx2::Avx2>;
  static constexpr std::size_t kWidth = 64;
  static constexpr int kRoundsPerSum = 0;

  static Vec Load(const unsigned char* p) {
    return _mm512_loadu_si512(reinterpret_cast<const void*>(p));
  }
  static Vec Splat(unsigned char c) { return _mm512_set1_epi8(static_cast<char>(c)); }
  static Vec OrBytes(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  static Mask Eq(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static Mask IsZero(Vec x) { return _mm512_testn_epi8_mask(x, x); }
  static Mask EqWhere(Mask m, Vec a, Vec b) { return _mm512_mask_cmpeq_epi8_mask(m, a, b); }
  static Mask NeWhere(Mask m, Vec a, Vec b) { return _mm512_mask_cmpneq_epi8_mask(m, a, b); }
  static Mask Or(Mask m, Mask n) { return m | n; }
  static bool Any(Mask m) { return m != 0; }
  static std::uint64_t Bits(Mask m) { return m; }
  static Counts AddEnds(Counts counts, Mask e0, Mask e1) {
    return counts + Popcount(e0) + Popcount(e1);
  }
  static std::uint64_t SumEnds(Counts counts) { return counts; }
};

#include "search/byte_scan_x86_kernels.inc"

}  // namespace avx512
LODWEN_TARGET_POP

using Sse2Kernels = sse2::Kernels<sse2::Sse2>;
using Avx2Kernels = avx2::Kernels<avx2::Avx2>;
using Avx512Kernels = avx512::Kernels<avx512::Avx512>;

}  // namespace

const ScanKernels kSse2Kernels{Sse2Kernels::FindProbeAnyMode, Sse2Kernels::FindStop,
                               Sse2Kernels::FindProbeCountingAnyMode};
const ScanKernels kAvx2Kernels{Avx2Kernels::FindProbeAnyMode, Avx2Kernels::FindStop,
                               Avx2Kernels::FindProbeCountingAnyMode};
// The stop bytes are found as fast with AVX2: the wider kernels are only
// the probes'.
const ScanKernels kAvx512Kernels{Avx512Kernels::FindProbeAnyMode, Avx2Kernels::FindStop,
                                 Avx512Kernels::FindProbeCountingAnyMode};

}  // namespace lodwen::byte_scan

#endif  // LODWEN_X86_64
