// What the portable kernels (byte_scan.cpp) and the x86-64 ones
// (byte_scan_x86.cpp) share. Nothing outside those two files includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.h"
#include "search/byte_scan.h"

namespace lodwen::byte_scan {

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

// The portable kernels, which also finish the bytes too few for a vector
// kernel's blocks.
std::size_t FindProbePortable(const unsigned char* data, std::size_t from, std::size_t size,
                              const ProbePair& pair);
std::size_t FindStopPortable(const unsigned char* data, std::size_t from, std::size_t size);
std::size_t FindProbeCountingPortable(const unsigned char* data, std::size_t from, std::size_t size,
                                      const ProbePair& pair, std::uint64_t& ends);

#if defined(LODWEN_X86_64)
// Chosen through byte_scan.cpp's table, only when the CPU runs them.
extern const ScanKernels kSse2Kernels;
extern const ScanKernels kAvx2Kernels;
extern const ScanKernels kAvx512Kernels;
#endif

}  // namespace lodwen::byte_scan
