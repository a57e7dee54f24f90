#include "search/byte_scan.h"

#include <type_traits>

#if defined(__x86_64__)
#define LODWEN_X86_64 1
#include <immintrin.h>
#endif

namespace lodwen {
namespace {

// ---- portable ------------------------------------------------------------

inline bool IsStop(unsigned char c) {
  return c == '\r' || c == '\n' || c == 0;
}

// Whether the pair found at q passes the third byte: it matches, or there is
// none, or it lies outside the bytes.
inline bool ThirdAllows(const unsigned char* data, std::size_t q, std::size_t size,
                        const ProbePair& pair) {
  if (!pair.hasThird) return true;
  const auto at = static_cast<std::ptrdiff_t>(q) + pair.thirdOffset;
  if (at < 0 || static_cast<std::size_t>(at) >= size) return true;
  const unsigned char c = data[at];
  return c == pair.third[0] || c == pair.third[1];
}

// The hits of a block at p (bit i: p + i) less the pairs that the third
// byte rules out; NUL bytes always stay. Runs only when a block has a hit.
inline std::uint64_t SiftHits(std::uint64_t hits, const unsigned char* data, std::size_t p,
                              std::size_t size, const ProbePair& pair) {
  if (!pair.hasThird) return hits;
  std::uint64_t kept = hits;
  for (std::uint64_t rest = hits; rest != 0; rest &= rest - 1) {
    const auto bit = static_cast<unsigned>(__builtin_ctzll(rest));
    const std::size_t q = p + bit;
    if (data[q] != 0 && !ThirdAllows(data, q, size, pair)) kept &= ~(std::uint64_t{1} << bit);
  }
  return kept;
}

std::size_t FindProbePortable(const unsigned char* data, std::size_t from, std::size_t size,
                              const ProbePair& pair) {
  for (std::size_t p = from; p < size; ++p) {
    const unsigned char c = data[p];
    if (c == 0) return p;
    if ((c == pair.first[0] || c == pair.first[1]) && p + pair.distance < size) {
      const unsigned char d = data[p + pair.distance];
      if ((d == pair.second[0] || d == pair.second[1]) && ThirdAllows(data, p, size, pair)) {
        return p;
      }
    }
  }
  return size;
}

std::size_t FindStopPortable(const unsigned char* data, std::size_t from, std::size_t size) {
  for (std::size_t p = from; p < size; ++p) {
    if (IsStop(data[p])) return p;
  }
  return size;
}

std::uint64_t CountLineEndsPortable(const unsigned char* data, std::size_t from, std::size_t to) {
  std::uint64_t ends = 0;
  for (std::size_t p = from; p < to; ++p) {
    if (data[p] == '\n') {
      ++ends;
    } else if (data[p] == '\r' && !(p + 1 < to && data[p + 1] == '\n')) {
      ++ends;
    }
  }
  return ends;
}

std::size_t FindProbeCountingPortable(const unsigned char* data, std::size_t from, std::size_t size,
                                      const ProbePair& pair, std::uint64_t& ends) {
  const std::size_t hit = FindProbePortable(data, from, size, pair);
  ends += CountLineEndsPortable(data, from, hit);
  return hit;
}

#if defined(LODWEN_X86_64)

inline unsigned Ctz(unsigned bits) {
  return static_cast<unsigned>(__builtin_ctz(bits));
}
inline unsigned Mask(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(v));
}
inline __m128i Splat(unsigned char c) {
  return _mm_set1_epi8(static_cast<char>(c));
}

// ---- SSE2 (every x86-64 CPU) ---------------------------------------------

inline __m128i Load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// How a probe byte is compared. kSingle: each has one value. kOneBit: the two
// values of each differ in one bit (a letter's two cases), so setting that
// bit and comparing once finds both. kTwo: two compares (space and TAB).
enum ProbeMode { kSingle, kOneBit, kTwo };

inline bool OneBitApart(unsigned char a, unsigned char b) {
  const unsigned x = a ^ b;
  return (x & (x - 1)) == 0;
}

// The four bytes the vectors are filled with: the values, or for kOneBit
// each value with its bit set and the bit itself.
template <int kMode>
inline void ProbeBytes(const ProbePair& pair, unsigned char (&out)[4]) {
  if constexpr (kMode == kOneBit) {
    const auto m1 = static_cast<unsigned char>(pair.first[0] ^ pair.first[1]);
    const auto m2 = static_cast<unsigned char>(pair.second[0] ^ pair.second[1]);
    out[0] = static_cast<unsigned char>(pair.first[0] | m1);
    out[1] = m1;
    out[2] = static_cast<unsigned char>(pair.second[0] | m2);
    out[3] = m2;
  } else {
    out[0] = pair.first[0];
    out[1] = pair.first[1];
    out[2] = pair.second[0];
    out[3] = pair.second[1];
  }
}

// 0xFF where x holds NUL or where x and y show the pair's two bytes.
template <int kMode>
inline __m128i ProbeHits16(__m128i x, __m128i y, __m128i f0, __m128i f1, __m128i s0, __m128i s1,
                           __m128i zero) {
  __m128i first, second;
  if constexpr (kMode == kOneBit) {
    first = _mm_cmpeq_epi8(_mm_or_si128(x, f1), f0);
    second = _mm_cmpeq_epi8(_mm_or_si128(y, s1), s0);
  } else {
    first = _mm_cmpeq_epi8(x, f0);
    second = _mm_cmpeq_epi8(y, s0);
    if constexpr (kMode == kTwo) {
      first = _mm_or_si128(first, _mm_cmpeq_epi8(x, f1));
      second = _mm_or_si128(second, _mm_cmpeq_epi8(y, s1));
    }
  }
  return _mm_or_si128(_mm_and_si128(first, second), _mm_cmpeq_epi8(x, zero));
}

template <int kMode>
std::size_t FindProbeSse2T(const unsigned char* data, std::size_t from, std::size_t size,
                           const ProbePair& pair) {
  unsigned char v[4];
  ProbeBytes<kMode>(pair, v);
  const __m128i f0 = Splat(v[0]), f1 = Splat(v[1]), s0 = Splat(v[2]), s1 = Splat(v[3]);
  const __m128i zero = _mm_setzero_si128();
  const std::size_t d = pair.distance;
  std::size_t p = from;
  auto hits = [&](std::size_t at) {
    return ProbeHits16<kMode>(Load16(data + at), Load16(data + at + d), f0, f1, s0, s1, zero);
  };
  while (size >= 32 + d && p <= size - 32 - d) {
    const __m128i a = hits(p), b = hits(p + 16);
    if (Mask(_mm_or_si128(a, b)) != 0) {
      const std::uint64_t kept = SiftHits(Mask(a) | (Mask(b) << 16), data, p, size, pair);
      if (kept != 0) return p + static_cast<std::size_t>(__builtin_ctzll(kept));
    }
    p += 32;
  }
  return FindProbePortable(data, p, size, pair);
}

std::size_t FindStopSse2(const unsigned char* data, std::size_t from, std::size_t size) {
  const __m128i cr = Splat('\r'), lf = Splat('\n'), zero = _mm_setzero_si128();
  std::size_t p = from;
  while (size >= 16 && p <= size - 16) {
    const __m128i x = Load16(data + p);
    const unsigned m = Mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                         _mm_cmpeq_epi8(x, zero)));
    if (m != 0) return p + Ctz(m);
    p += 16;
  }
  return FindStopPortable(data, p, size);
}

std::uint64_t SumBytes(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

std::uint64_t CountLineEndsSse2(const unsigned char* data, std::size_t from, std::size_t to) {
  const __m128i cr = Splat('\r'), lf = Splat('\n');
  std::uint64_t ends = 0;
  std::size_t p = from;
  // The byte after each one is read too, so a block stops one short of `to`.
  while (to > 16 && p < to - 16) {
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && p < to - 16; ++round, p += 16) {
      const __m128i x = Load16(data + p), next = Load16(data + p + 1);
      const __m128i end = _mm_or_si128(
          _mm_cmpeq_epi8(x, lf), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(x, cr)));
      counts = _mm_sub_epi8(counts, end);
    }
    ends += SumBytes(counts);
  }
  return ends + CountLineEndsPortable(data, p, to);
}

// 0xFF where a line ends at x: an LF, or a CR whose next byte is no LF.
inline __m128i LineEnds16(__m128i x, __m128i next, __m128i cr, __m128i lf) {
  return _mm_or_si128(_mm_cmpeq_epi8(x, lf),
                      _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(x, cr)));
}

template <int kMode>
std::size_t FindProbeCountingSse2T(const unsigned char* data, std::size_t from, std::size_t size,
                                   const ProbePair& pair, std::uint64_t& ends) {
  unsigned char v[4];
  ProbeBytes<kMode>(pair, v);
  const __m128i f0 = Splat(v[0]), f1 = Splat(v[1]), s0 = Splat(v[2]), s1 = Splat(v[3]);
  const __m128i zero = _mm_setzero_si128(), cr = Splat('\r'), lf = Splat('\n');
  const std::size_t d = pair.distance;
  std::size_t p = from;
  __m128i counts = zero;
  int rounds = 0;
  // Each block reads the byte after it too, hence the 33.
  while (size >= 33 + d && p <= size - 33 - d) {
    const __m128i x0 = Load16(data + p), x1 = Load16(data + p + 16);
    const __m128i a = ProbeHits16<kMode>(x0, Load16(data + p + d), f0, f1, s0, s1, zero);
    const __m128i b = ProbeHits16<kMode>(x1, Load16(data + p + 16 + d), f0, f1, s0, s1, zero);
    const __m128i e0 = LineEnds16(x0, Load16(data + p + 1), cr, lf);
    const __m128i e1 = LineEnds16(x1, Load16(data + p + 17), cr, lf);
    const unsigned hits = Mask(a) | (Mask(b) << 16);
    const std::uint64_t kept = hits != 0 ? SiftHits(hits, data, p, size, pair) : 0;
    if (kept != 0) {
      const auto at = static_cast<unsigned>(__builtin_ctzll(kept));
      const unsigned before = (Mask(e0) | (Mask(e1) << 16)) & ((1u << at) - 1);
      ends += SumBytes(counts) + static_cast<unsigned>(__builtin_popcount(before));
      return p + at;
    }
    counts = _mm_sub_epi8(counts, _mm_add_epi8(e0, e1));
    if (++rounds == 127) {  // each round adds at most 2 to a byte
      ends += SumBytes(counts);
      counts = zero;
      rounds = 0;
    }
    p += 32;
  }
  ends += SumBytes(counts);
  return FindProbeCountingPortable(data, p, size, pair, ends);
}

// ---- AVX2 (chosen at run time) -------------------------------------------

#define LODWEN_AVX2 __attribute__((target("avx2,popcnt")))

LODWEN_AVX2 inline __m256i Load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
LODWEN_AVX2 inline unsigned Mask32(__m256i v) {
  return static_cast<unsigned>(_mm256_movemask_epi8(v));
}
LODWEN_AVX2 inline __m256i Splat32(unsigned char c) {
  return _mm256_set1_epi8(static_cast<char>(c));
}

template <int kMode>
LODWEN_AVX2 inline __m256i ProbeHits32(__m256i x, __m256i y, __m256i f0, __m256i f1, __m256i s0,
                                       __m256i s1, __m256i zero) {
  __m256i first, second;
  if constexpr (kMode == kOneBit) {
    first = _mm256_cmpeq_epi8(_mm256_or_si256(x, f1), f0);
    second = _mm256_cmpeq_epi8(_mm256_or_si256(y, s1), s0);
  } else {
    first = _mm256_cmpeq_epi8(x, f0);
    second = _mm256_cmpeq_epi8(y, s0);
    if constexpr (kMode == kTwo) {
      first = _mm256_or_si256(first, _mm256_cmpeq_epi8(x, f1));
      second = _mm256_or_si256(second, _mm256_cmpeq_epi8(y, s1));
    }
  }
  return _mm256_or_si256(_mm256_and_si256(first, second), _mm256_cmpeq_epi8(x, zero));
}

template <int kMode>
LODWEN_AVX2 std::size_t FindProbeAvx2T(const unsigned char* data, std::size_t from,
                                       std::size_t size, const ProbePair& pair) {
  unsigned char v[4];
  ProbeBytes<kMode>(pair, v);
  const __m256i f0 = Splat32(v[0]), f1 = Splat32(v[1]), s0 = Splat32(v[2]), s1 = Splat32(v[3]);
  const __m256i zero = _mm256_setzero_si256();
  const std::size_t d = pair.distance;
  std::size_t p = from;
  while (size >= 64 + d && p <= size - 64 - d) {
    const __m256i a =
        ProbeHits32<kMode>(Load32(data + p), Load32(data + p + d), f0, f1, s0, s1, zero);
    const __m256i b =
        ProbeHits32<kMode>(Load32(data + p + 32), Load32(data + p + 32 + d), f0, f1, s0, s1, zero);
    const __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) {
      const std::uint64_t kept =
          SiftHits(Mask32(a) | (std::uint64_t{Mask32(b)} << 32), data, p, size, pair);
      if (kept != 0) return p + static_cast<std::size_t>(__builtin_ctzll(kept));
    }
    p += 64;
  }
  return FindProbeSse2T<kMode>(data, p, size, pair);
}

LODWEN_AVX2 inline __m256i LineEnds32(__m256i x, __m256i next, __m256i cr, __m256i lf) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(x, lf), _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf),
                                                                       _mm256_cmpeq_epi8(x, cr)));
}

LODWEN_AVX2 std::uint64_t SumBytes32(__m256i counts);

template <int kMode>
LODWEN_AVX2 std::size_t FindProbeCountingAvx2T(const unsigned char* data, std::size_t from,
                                               std::size_t size, const ProbePair& pair,
                                               std::uint64_t& ends) {
  unsigned char v[4];
  ProbeBytes<kMode>(pair, v);
  const __m256i f0 = Splat32(v[0]), f1 = Splat32(v[1]), s0 = Splat32(v[2]), s1 = Splat32(v[3]);
  const __m256i zero = _mm256_setzero_si256(), cr = Splat32('\r'), lf = Splat32('\n');
  const std::size_t d = pair.distance;
  std::size_t p = from;
  __m256i counts = zero;
  int rounds = 0;
  // Each block reads the byte after it too, hence the 65.
  while (size >= 65 + d && p <= size - 65 - d) {
    const __m256i x0 = Load32(data + p), x1 = Load32(data + p + 32);
    const __m256i a = ProbeHits32<kMode>(x0, Load32(data + p + d), f0, f1, s0, s1, zero);
    const __m256i b = ProbeHits32<kMode>(x1, Load32(data + p + 32 + d), f0, f1, s0, s1, zero);
    const __m256i e0 = LineEnds32(x0, Load32(data + p + 1), cr, lf);
    const __m256i e1 = LineEnds32(x1, Load32(data + p + 33), cr, lf);
    const __m256i any = _mm256_or_si256(a, b);
    const std::uint64_t kept =
        _mm256_testz_si256(any, any)
            ? 0
            : SiftHits(Mask32(a) | (std::uint64_t{Mask32(b)} << 32), data, p, size, pair);
    if (kept != 0) {
      const auto at = static_cast<unsigned>(__builtin_ctzll(kept));
      const std::uint64_t endBits = Mask32(e0) | (std::uint64_t{Mask32(e1)} << 32);
      const std::uint64_t before = endBits & ((std::uint64_t{1} << at) - 1);
      ends += SumBytes32(counts) + static_cast<std::uint64_t>(__builtin_popcountll(before));
      return p + at;
    }
    counts = _mm256_sub_epi8(counts, _mm256_add_epi8(e0, e1));
    if (++rounds == 127) {  // each round adds at most 2 to a byte
      ends += SumBytes32(counts);
      counts = zero;
      rounds = 0;
    }
    p += 64;
  }
  ends += SumBytes32(counts);
  return FindProbeCountingSse2T<kMode>(data, p, size, pair, ends);
}

LODWEN_AVX2 std::size_t FindStopAvx2(const unsigned char* data, std::size_t from,
                                     std::size_t size) {
  const __m256i cr = Splat32('\r'), lf = Splat32('\n'), zero = _mm256_setzero_si256();
  std::size_t p = from;
  while (size >= 32 && p <= size - 32) {
    const __m256i x = Load32(data + p);
    const unsigned m =
        Mask32(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, cr), _mm256_cmpeq_epi8(x, lf)),
                               _mm256_cmpeq_epi8(x, zero)));
    if (m != 0) return p + Ctz(m);
    p += 32;
  }
  return FindStopSse2(data, p, size);
}

LODWEN_AVX2 std::uint64_t SumBytes32(__m256i counts) {
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
}

LODWEN_AVX2 std::uint64_t CountLineEndsAvx2(const unsigned char* data, std::size_t from,
                                            std::size_t to) {
  const __m256i cr = Splat32('\r'), lf = Splat32('\n');
  std::uint64_t ends = 0;
  std::size_t p = from;
  // The byte after each one is read too, so a block stops one short of `to`.
  while (to > 64 && p < to - 64) {
    __m256i counts = _mm256_setzero_si256();
    for (int round = 0; round < 127 && p < to - 64; ++round, p += 64) {
      const __m256i x0 = Load32(data + p), n0 = Load32(data + p + 1);
      const __m256i x1 = Load32(data + p + 32), n1 = Load32(data + p + 33);
      const __m256i e0 = _mm256_or_si256(
          _mm256_cmpeq_epi8(x0, lf),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(n0, lf), _mm256_cmpeq_epi8(x0, cr)));
      const __m256i e1 = _mm256_or_si256(
          _mm256_cmpeq_epi8(x1, lf),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(n1, lf), _mm256_cmpeq_epi8(x1, cr)));
      // Each round adds at most 2 to a byte: 127 rounds stay below 256.
      counts = _mm256_sub_epi8(counts, _mm256_add_epi8(e0, e1));
    }
    ends += SumBytes32(counts);
  }
  return ends + CountLineEndsSse2(data, p, to);
}

// ---- AVX-512BW (chosen at run time) ---------------------------------------
// Byte compares land in mask registers: a probe's two compares combine by
// masking, and a block's line ends are counted with one popcount.

#define LODWEN_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))

LODWEN_AVX512 inline __m512i Load64(const unsigned char* p) {
  return _mm512_loadu_si512(reinterpret_cast<const void*>(p));
}

// Bit i set where x's byte i is NUL or where x and y show the pair's bytes.
template <int kMode>
LODWEN_AVX512 inline __mmask64 ProbeHits64(__m512i x, __m512i y, __m512i f0, __m512i f1, __m512i s0,
                                           __m512i s1) {
  __mmask64 first;
  __mmask64 both;
  if constexpr (kMode == kOneBit) {
    first = _mm512_cmpeq_epi8_mask(_mm512_or_si512(x, f1), f0);
    both = _mm512_mask_cmpeq_epi8_mask(first, _mm512_or_si512(y, s1), s0);
  } else if constexpr (kMode == kTwo) {
    first = _mm512_cmpeq_epi8_mask(x, f0) | _mm512_cmpeq_epi8_mask(x, f1);
    both = _mm512_mask_cmpeq_epi8_mask(first, y, s0) | _mm512_mask_cmpeq_epi8_mask(first, y, s1);
  } else {
    first = _mm512_cmpeq_epi8_mask(x, f0);
    both = _mm512_mask_cmpeq_epi8_mask(first, y, s0);
  }
  return both | _mm512_testn_epi8_mask(x, x);
}

// Bit i set where byte i ends a line: an LF, or a CR whose next byte is no LF.
LODWEN_AVX512 inline __mmask64 LineEnds64(__m512i x, __m512i next, __m512i cr, __m512i lf) {
  return _mm512_cmpeq_epi8_mask(x, lf) |
         _mm512_mask_cmpneq_epi8_mask(_mm512_cmpeq_epi8_mask(x, cr), next, lf);
}

template <int kMode>
LODWEN_AVX512 std::size_t FindProbeAvx512T(const unsigned char* data, std::size_t from,
                                           std::size_t size, const ProbePair& pair) {
  unsigned char v[4];
  ProbeBytes<kMode>(pair, v);
  const __m512i f0 = _mm512_set1_epi8(static_cast<char>(v[0]));
  const __m512i f1 = _mm512_set1_epi8(static_cast<char>(v[1]));
  const __m512i s0 = _mm512_set1_epi8(static_cast<char>(v[2]));
  const __m512i s1 = _mm512_set1_epi8(static_cast<char>(v[3]));
  const std::size_t d = pair.distance;
  std::size_t p = from;
  while (size >= 128 + d && p <= size - 128 - d) {
    const __mmask64 hits0 =
        ProbeHits64<kMode>(Load64(data + p), Load64(data + p + d), f0, f1, s0, s1);
    const __mmask64 hits1 =
        ProbeHits64<kMode>(Load64(data + p + 64), Load64(data + p + 64 + d), f0, f1, s0, s1);
    if ((hits0 | hits1) != 0) {
      const std::uint64_t kept0 = SiftHits(hits0, data, p, size, pair);
      if (kept0 != 0) return p + static_cast<std::size_t>(__builtin_ctzll(kept0));
      const std::uint64_t kept1 = SiftHits(hits1, data, p + 64, size, pair);
      if (kept1 != 0) return p + 64 + static_cast<std::size_t>(__builtin_ctzll(kept1));
    }
    p += 128;
  }
  return FindProbeAvx2T<kMode>(data, p, size, pair);
}

template <int kMode>
LODWEN_AVX512 std::size_t FindProbeCountingAvx512T(const unsigned char* data, std::size_t from,
                                                   std::size_t size, const ProbePair& pair,
                                                   std::uint64_t& ends) {
  unsigned char v[4];
  ProbeBytes<kMode>(pair, v);
  const __m512i f0 = _mm512_set1_epi8(static_cast<char>(v[0]));
  const __m512i f1 = _mm512_set1_epi8(static_cast<char>(v[1]));
  const __m512i s0 = _mm512_set1_epi8(static_cast<char>(v[2]));
  const __m512i s1 = _mm512_set1_epi8(static_cast<char>(v[3]));
  const __m512i cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
  const std::size_t d = pair.distance;
  std::size_t p = from;
  // Two blocks a round; each reads the byte after it too, hence the 129.
  while (size >= 129 + d && p <= size - 129 - d) {
    const __m512i x0 = Load64(data + p), x1 = Load64(data + p + 64);
    const __mmask64 hits0 = ProbeHits64<kMode>(x0, Load64(data + p + d), f0, f1, s0, s1);
    const __mmask64 hits1 = ProbeHits64<kMode>(x1, Load64(data + p + 64 + d), f0, f1, s0, s1);
    const __mmask64 ends0 = LineEnds64(x0, Load64(data + p + 1), cr, lf);
    const __mmask64 ends1 = LineEnds64(x1, Load64(data + p + 65), cr, lf);
    if ((hits0 | hits1) != 0) {
      const std::uint64_t kept0 = SiftHits(hits0, data, p, size, pair);
      const std::uint64_t kept1 = SiftHits(hits1, data, p + 64, size, pair);
      if ((kept0 | kept1) != 0) {
        if (kept0 == 0) {
          ends += static_cast<std::uint64_t>(__builtin_popcountll(ends0));
          p += 64;
        }
        const std::uint64_t hits = kept0 != 0 ? kept0 : kept1;
        const __mmask64 lineEnds = kept0 != 0 ? ends0 : ends1;
        const auto at = static_cast<unsigned>(__builtin_ctzll(hits));
        ends += static_cast<std::uint64_t>(
            __builtin_popcountll(lineEnds & ((std::uint64_t{1} << at) - 1)));
        return p + at;
      }
    }
    ends += static_cast<std::uint64_t>(__builtin_popcountll(ends0) + __builtin_popcountll(ends1));
    p += 128;
  }
  return FindProbeCountingAvx2T<kMode>(data, p, size, pair, ends);
}

inline int ModeOf(const ProbePair& pair) {
  if (pair.first[0] == pair.first[1] && pair.second[0] == pair.second[1]) return kSingle;
  if (OneBitApart(pair.first[0], pair.first[1]) && OneBitApart(pair.second[0], pair.second[1])) {
    return kOneBit;
  }
  return kTwo;
}

// Calls `kernel` with the pair's mode as a compile-time constant, so that
// each mode gets a loop of its own.
template <typename Kernel>
inline std::size_t ByMode(const ProbePair& pair, Kernel kernel) {
  switch (ModeOf(pair)) {
    case kSingle:
      return kernel(std::integral_constant<int, kSingle>{});
    case kOneBit:
      return kernel(std::integral_constant<int, kOneBit>{});
    default:
      return kernel(std::integral_constant<int, kTwo>{});
  }
}

std::size_t FindProbeSse2(const unsigned char* data, std::size_t from, std::size_t size,
                          const ProbePair& pair) {
  return ByMode(pair, [&](auto mode) {
    return FindProbeSse2T<decltype(mode)::value>(data, from, size, pair);
  });
}
std::size_t FindProbeCountingSse2(const unsigned char* data, std::size_t from, std::size_t size,
                                  const ProbePair& pair, std::uint64_t& ends) {
  return ByMode(pair, [&](auto mode) {
    return FindProbeCountingSse2T<decltype(mode)::value>(data, from, size, pair, ends);
  });
}

std::size_t FindProbeAvx2(const unsigned char* data, std::size_t from, std::size_t size,
                          const ProbePair& pair) {
  return ByMode(pair, [&](auto mode) {
    return FindProbeAvx2T<decltype(mode)::value>(data, from, size, pair);
  });
}
std::size_t FindProbeCountingAvx2(const unsigned char* data, std::size_t from, std::size_t size,
                                  const ProbePair& pair, std::uint64_t& ends) {
  return ByMode(pair, [&](auto mode) {
    return FindProbeCountingAvx2T<decltype(mode)::value>(data, from, size, pair, ends);
  });
}

std::size_t FindProbeAvx512(const unsigned char* data, std::size_t from, std::size_t size,
                            const ProbePair& pair) {
  return ByMode(pair, [&](auto mode) {
    return FindProbeAvx512T<decltype(mode)::value>(data, from, size, pair);
  });
}
std::size_t FindProbeCountingAvx512(const unsigned char* data, std::size_t from, std::size_t size,
                                    const ProbePair& pair, std::uint64_t& ends) {
  return ByMode(pair, [&](auto mode) {
    return FindProbeCountingAvx512T<decltype(mode)::value>(data, from, size, pair, ends);
  });
}

#endif  // LODWEN_X86_64

constexpr ScanKernels kPortable{FindProbePortable, FindStopPortable, FindProbeCountingPortable,
                                CountLineEndsPortable};
#if defined(LODWEN_X86_64)
constexpr ScanKernels kSse2{FindProbeSse2, FindStopSse2, FindProbeCountingSse2, CountLineEndsSse2};
constexpr ScanKernels kAvx2{FindProbeAvx2, FindStopAvx2, FindProbeCountingAvx2, CountLineEndsAvx2};
// Line ends alone, and the stop bytes, are found as fast with AVX2: the
// wider kernels are only the probes'.
constexpr ScanKernels kAvx512{FindProbeAvx512, FindStopAvx2, FindProbeCountingAvx512,
                              CountLineEndsAvx2};
#endif

}  // namespace

bool ScanLevelSupported(ScanLevel level) {
  switch (level) {
    case ScanLevel::kPortable:
      return true;
#if defined(LODWEN_X86_64)
    case ScanLevel::kSse2:
      return true;
    case ScanLevel::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0;
    case ScanLevel::kAvx512:
      // The CPU's word, which also covers the system saving the wide
      // registers' state.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
             __builtin_cpu_supports("avx512bw") != 0;
#else
    case ScanLevel::kSse2:
    case ScanLevel::kAvx2:
    case ScanLevel::kAvx512:
      return false;
#endif
  }
  return false;
}

ScanLevel BestScanLevel() {
  static const ScanLevel best = ScanLevelSupported(ScanLevel::kAvx512) ? ScanLevel::kAvx512
                                : ScanLevelSupported(ScanLevel::kAvx2) ? ScanLevel::kAvx2
                                : ScanLevelSupported(ScanLevel::kSse2) ? ScanLevel::kSse2
                                                                       : ScanLevel::kPortable;
  return best;
}

const char* ScanLevelName(ScanLevel level) {
  switch (level) {
    case ScanLevel::kPortable:
      return "portable";
    case ScanLevel::kSse2:
      return "sse2";
    case ScanLevel::kAvx2:
      return "avx2";
    case ScanLevel::kAvx512:
      return "avx512";
  }
  return "?";
}

const ScanKernels& KernelsFor(ScanLevel level) {
#if defined(LODWEN_X86_64)
  if (level == ScanLevel::kAvx512 && ScanLevelSupported(ScanLevel::kAvx512)) return kAvx512;
  if (level >= ScanLevel::kAvx2 && ScanLevelSupported(ScanLevel::kAvx2)) return kAvx2;
  if (level != ScanLevel::kPortable) return kSse2;
#else
  (void)level;
#endif
  return kPortable;
}

}  // namespace lodwen
