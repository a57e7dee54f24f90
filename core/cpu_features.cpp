#include "core/cpu_features.h"

namespace lodwen {
namespace {

struct Features {
  bool sse2 = false;
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512bw = false;
};

Features AskCpu() {
  Features features;
#if defined(LODWEN_X86_64)
  // Needed when the first question comes before the runtime has asked on
  // its own (a static constructor); harmless after.
  __builtin_cpu_init();
  features.sse2 = true;  // x86-64's own
  features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  // The CPU's word, which also covers the system saving the wide registers'
  // state.
  features.avx512bw = features.avx2 && __builtin_cpu_supports("avx512f") != 0 &&
                      __builtin_cpu_supports("avx512bw") != 0;
#endif
  return features;
}

}  // namespace

bool CpuHas(CpuFeature feature) {
  static const Features features = AskCpu();
  switch (feature) {
    case CpuFeature::kNone:
      return true;
    case CpuFeature::kSse2:
      return features.sse2;
    case CpuFeature::kSsse3:
      return features.ssse3;
    case CpuFeature::kAvx2:
      return features.avx2;
    case CpuFeature::kAvx512Bw:
      return features.avx512bw;
  }
  return false;
}

}  // namespace lodwen
