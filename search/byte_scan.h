// The byte loops that the line search spends its time in, in one portable
// form and, on x86-64, in SSE2, AVX2 and AVX-512 forms chosen when the
// program starts.
// Every form returns exactly the same results; only the speed differs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lodwen {

enum class ScanLevel { kPortable, kSse2, kAvx2, kAvx512 };

// Whether this build and this CPU can run `level`.
bool ScanLevelSupported(ScanLevel level);
// The fastest level this CPU runs.
ScanLevel BestScanLevel();
const char* ScanLevelName(ScanLevel level);

// Two bytes of the key that a match must show at a distance `distance`:
// the first is `first[0]` or `first[1]`, the second `second[0]` or
// `second[1]` (the two may be equal). With `hasThird`, a third key byte
// sifts the pairs found, inside the scan: at `thirdOffset` from the first
// (before it when negative) it must be `third[0]` or `third[1]`.
struct ProbePair {
  unsigned char first[2];
  unsigned char second[2];
  std::size_t distance;
  bool hasThird = false;
  unsigned char third[2] = {0, 0};
  std::ptrdiff_t thirdOffset = 0;
};

struct ScanKernels {
  // The first position p in [from, size) where data[p] is NUL, or where
  // data[p] matches the pair's first byte and p + distance < size and
  // data[p + distance] its second, and the third byte (if any) matches or
  // lies outside [0, size); `size` when there is none. Reads nothing at or
  // beyond `size`, and before `from` only the third byte.
  std::size_t (*findProbe)(const unsigned char* data, std::size_t from, std::size_t size,
                           const ProbePair& pair);
  // The first position in [from, size) holding CR, LF or NUL; `size` if none.
  std::size_t (*findStop)(const unsigned char* data, std::size_t from, std::size_t size);
  // findProbe, adding to `ends` the lines that end in [from, result), in
  // the same pass over the bytes: every LF, and every CR that is not
  // followed by an LF inside the range.
  std::size_t (*findProbeCounting)(const unsigned char* data, std::size_t from, std::size_t size,
                                   const ProbePair& pair, std::uint64_t& ends);
};

// The kernels of `level`, or of the best supported level below it.
const ScanKernels& KernelsFor(ScanLevel level);

}  // namespace lodwen
