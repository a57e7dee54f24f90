// What the portable UTF-8 check (text_encoding.cpp) and the x86-64 vector
// ones (utf8_check_x86.cpp) share. Nothing outside those two files includes it.
#pragma once

#include <cstddef>

#if defined(__x86_64__)
#define LODWEN_UTF8_SIMD 1
#endif

namespace lodwen::utf8_check {

// The widest block a vector check takes, in bytes.
inline constexpr std::size_t kMaxWidth = 32;

// A vector check of well-formed UTF-8, `width` bytes a block. `run` takes
// the `whole` bytes from p (a multiple of width), then, when `last` is not
// null, the width bytes at `last`: the caller's copy of what is left, padded
// so that the padding ends whatever the text left unfinished. It says
// whether they are UTF-8 and, in `sawNul`, whether any holds a NUL.
struct VectorCheck {
  std::size_t width;
  bool (*run)(const unsigned char* p, std::size_t whole, const unsigned char* last, bool& sawNul);
};

#if defined(LODWEN_UTF8_SIMD)
// Only for a CPU that has the set (__builtin_cpu_supports).
extern const VectorCheck kSsse3Check;
extern const VectorCheck kAvx2Check;
#endif

}  // namespace lodwen::utf8_check
