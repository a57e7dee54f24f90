// The portable kernels, and the table the kernels are chosen from at run
// time (KernelChoice).
#include "search/byte_scan.h"

#include "core/cpu_features.h"
#include "search/byte_scan_internal.h"

namespace lodwen {
namespace byte_scan {
namespace {

inline bool IsStop(unsigned char c) {
  return c == '\r' || c == '\n' || c == 0;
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

}  // namespace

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

std::size_t FindProbeCountingPortable(const unsigned char* data, std::size_t from, std::size_t size,
                                      const ProbePair& pair, std::uint64_t& ends) {
  const std::size_t hit = FindProbePortable(data, from, size, pair);
  ends += CountLineEndsPortable(data, from, hit);
  return hit;
}

namespace {

constexpr ScanKernels kPortable{FindProbePortable, FindStopPortable, FindProbeCountingPortable};

constexpr KernelRow<ScanLevel, ScanKernels> kRows[] = {
    {ScanLevel::kPortable, CpuFeature::kNone, &kPortable},
#if defined(LODWEN_X86_64)
    {ScanLevel::kSse2, CpuFeature::kSse2, &kSse2Kernels},
    {ScanLevel::kAvx2, CpuFeature::kAvx2, &kAvx2Kernels},
    {ScanLevel::kAvx512, CpuFeature::kAvx512Bw, &kAvx512Kernels},
#endif
};
constexpr KernelChoice kChoice(kRows);
static_assert(kChoice.WellFormed());

}  // namespace
}  // namespace byte_scan

bool ScanLevelSupported(ScanLevel level) {
  return byte_scan::kChoice.Runs(level);
}

ScanLevel BestScanLevel() {
  static const ScanLevel best = byte_scan::kChoice.Fastest();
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
  return byte_scan::kChoice.AtMost(level);
}

}  // namespace lodwen
