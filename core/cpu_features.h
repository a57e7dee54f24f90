// What the CPU can run, asked in one place: the x86-64 test every file with
// vector code builds on, the question put to the CPU at run time, the one
// way a family of kernels is chosen by it, and the regions of a file
// compiled for wider sets than the build's own.
#pragma once

#if defined(__x86_64__)
#define LODWEN_X86_64 1
#endif

#include <cstddef>

namespace lodwen {

// What a kernel needs of the CPU.
enum class CpuFeature {
  kNone,  // nothing: the portable code, which runs anywhere
  kSse2,  // every x86-64 CPU has it; none elsewhere
  kSsse3,
  kAvx2,
  kAvx512Bw,  // AVX-512F and BW, with the system saving the wide registers
};

// Whether this CPU runs `feature`; off x86-64 only kNone. The CPU is asked
// once, whichever kernel asks first.
bool CpuHas(CpuFeature feature);

// The one way a family of kernels (the byte scan's, the UTF-8 check's) is
// chosen: the family's levels, an enum counted from 0, slowest first, each
// in a row with the feature it needs and its kernel. The first row is the
// portable kernel, needing nothing; a build without a set leaves its rows
// out, and the levels past the last row are not run. A new kernel is a new
// level and a row in its family's table, and nothing else.
//
// The one exception: code that needs only SSE2, which every x86-64 CPU has,
// and is too short to pay for a call through a table, tests LODWEN_X86_64
// inline and is chosen by nobody. Only utf8_check::SkipAscii
// (encoding/utf8_internal.h) is such code.
template <class Level, class Kernel>
struct KernelRow {
  Level level;
  CpuFeature needs;
  const Kernel* kernel;
};

template <class Level, class Kernel, std::size_t N>
class KernelChoice {
 public:
  constexpr explicit KernelChoice(const KernelRow<Level, Kernel> (&rows)[N]) : rows_(rows) {}

  // Whether the rows stand at their levels, the first needing nothing. (A
  // row's kernel is the address of an object, never null; comparing it is
  // not a constant expression in a sanitized build, so it is not asked.)
  constexpr bool WellFormed() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (static_cast<std::size_t>(rows_[i].level) != i) return false;
    }
    return N > 0 && rows_[0].needs == CpuFeature::kNone;
  }
  // Whether this build and this CPU run `level`.
  bool Runs(Level level) const {
    const auto i = static_cast<std::size_t>(level);
    return i < N && CpuHas(rows_[i].needs);
  }
  // The fastest level this CPU runs.
  Level Fastest() const {
    std::size_t i = N - 1;
    while (i > 0 && !CpuHas(rows_[i].needs)) --i;
    return rows_[i].level;
  }
  // The kernel of `level`, or of the fastest level below it that this CPU runs.
  const Kernel& AtMost(Level level) const {
    std::size_t i = static_cast<std::size_t>(level) < N ? static_cast<std::size_t>(level) : N - 1;
    while (i > 0 && !CpuHas(rows_[i].needs)) --i;
    return *rows_[i].kernel;
  }

 private:
  const KernelRow<Level, Kernel> (&rows_)[N];
};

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
