// Regions of a file compiled for wider x86 instruction sets than the build's
// own. Code between LODWEN_TARGET_PUSH("avx2") and LODWEN_TARGET_POP may use
// those sets' intrinsics; it must run only once the CPU has been asked, and
// none of it leaks into the rest of the file, which runs on any x86-64 CPU.
#pragma once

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
