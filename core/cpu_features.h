// What the CPU can run, asked in one place: the x86-64 test every file with
// vector code builds on, the question put to the CPU at run time, and the
// regions of a file compiled for wider sets than the build's own.
#pragma once

#if defined(__x86_64__)
#define LODWEN_X86_64 1
#endif

namespace lodwen {

// The instruction sets beyond x86-64's own (which includes SSE2) that some
// kernel wants.
enum class CpuFeature {
  kSsse3,
  kAvx2,
  kAvx512Bw,  // AVX-512F and BW, with the system saving the wide registers
};

// Whether this CPU runs `feature`; always false off x86-64. The CPU is asked
// once, whichever kernel asks first.
bool CpuHas(CpuFeature feature);

}  // namespace lodwen

// Code between LODWEN_TARGET_PUSH("avx2") and LODWEN_TARGET_POP may use
// those sets' intrinsics; it must run only once CpuHas has said yes, and
// none of it leaks into the rest of the file, which runs on any x86-64 CPU.
#define LODWEN_PRAGMA_TEXT(...) #__VA_ARGS__
#if defined(__clang__)
#define LODWEN_TARGET_PUSH(sets) \
  _Pragma(LODWEN_PRAGMA_TEXT(    \
      clang attribute push(__attribute__((target(sets))), apply_to = function)))
#define LODWEN_TARGET_POP _Pragma("clang attribute pop")
#else
#define LODWEN_TARGET_PUSH(sets) \
  _Pragma("GCC push_options") _Pragma(LODWEN_PRAGMA_TEXT(GCC target(sets)))
#define LODWEN_TARGET_POP _Pragma("GCC pop_options")
#endif
