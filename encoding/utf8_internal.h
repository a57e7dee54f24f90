// What the UTF-8 check (utf8_check.cpp), its x86-64 vector kernels
// (utf8_check_x86.cpp) and the repair (decode.cpp) share. Nothing outside
// this folder includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cpu_features.h"

#if defined(LODWEN_X86_64)
#include <emmintrin.h>
#endif

namespace lodwen::utf8_check {

// The first position in [from, size) holding a byte of 0x80 or more, or (with
// `stopAtNul`) a NUL; `size` if none. Most text is ASCII for long stretches,
// so this is where validation spends its time, called between every two
// sequences: it stays inline, in SSE2, which every x86-64 CPU has, the one
// exception to choosing kernels through a KernelChoice (core/cpu_features.h).
inline std::size_t SkipAscii(const unsigned char* p, std::size_t from, std::size_t size,
                             bool stopAtNul) {
  std::size_t i = from;
#if defined(LODWEN_X86_64)
  const __m128i zero = _mm_setzero_si128();
  const auto flagged = [&](const unsigned char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return stopAtNul ? _mm_or_si128(v, _mm_cmpeq_epi8(v, zero)) : v;
  };
  while (i + 64 <= size) {
    const __m128i any = _mm_or_si128(_mm_or_si128(flagged(p + i), flagged(p + i + 16)),
                                     _mm_or_si128(flagged(p + i + 32), flagged(p + i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    i += 64;
  }
  while (i + 16 <= size) {
    const int mask = _mm_movemask_epi8(flagged(p + i));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#else
  constexpr std::uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  while (i + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    std::uint64_t flags = w & kHigh;
    if (stopAtNul) flags |= (w - kOnes) & ~w & kHigh;
    if (flags != 0) break;
    i += 8;
  }
#endif
  while (i < size && p[i] < 0x80 && !(stopAtNul && p[i] == 0)) ++i;
  return i;
}

// How a UTF-8 lead byte begins its sequence: the continuation bytes it needs
// and the range of the first of them (which rules out overlong forms,
// surrogates and code points past U+10FFFF); need < 0 when it begins none.
struct Lead {
  int need;
  unsigned char low, high;
};
constexpr Lead LeadOf(unsigned char c) {
  using B = unsigned char;
  if (c < 0x80) return {0, 0x80, 0xBF};
  if (c < 0xC2) return {-1, 0, 0};
  if (c < 0xE0) return {1, 0x80, 0xBF};
  if (c < 0xF0) return {2, B(c == 0xE0 ? 0xA0 : 0x80), B(c == 0xED ? 0x9F : 0xBF)};
  if (c < 0xF5) return {3, B(c == 0xF0 ? 0x90 : 0x80), B(c == 0xF4 ? 0x8F : 0xBF)};
  return {-1, 0, 0};
}

// The length of the well-formed UTF-8 sequence at p[i], 0 when none begins there.
inline std::size_t SequenceAt(const unsigned char* p, std::size_t i, std::size_t size) {
  const Lead lead = LeadOf(p[i]);
  if (lead.need < 0) return 0;
  const auto length = static_cast<std::size_t>(lead.need) + 1;
  if (size - i < length) return 0;
  if (lead.need > 0 && (p[i + 1] < lead.low || p[i + 1] > lead.high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (p[i + k] < 0x80 || p[i + k] > 0xBF) return 0;
  }
  return length;
}

// The widest block a check takes, in bytes.
inline constexpr std::size_t kMaxWidth = 32;

// A check of well-formed UTF-8, `width` bytes a block: the scalar one byte
// by byte (width 1), the vector ones 16 or 32 at a time. `run` takes the
// `whole` bytes from p (a multiple of width), then, when `last` is not
// null, the width bytes at `last`: the caller's copy of what is left, padded
// so that the padding ends whatever the text left unfinished. It says
// whether they are UTF-8 and, in `sawNul`, whether any holds a NUL.
struct CheckKernel {
  std::size_t width;
  bool (*run)(const unsigned char* p, std::size_t whole, const unsigned char* last, bool& sawNul);
};

#if defined(LODWEN_X86_64)
// Chosen through utf8_check.cpp's table, only for a CPU that has the set.
extern const CheckKernel kSsse3Check;
extern const CheckKernel kAvx2Check;
#endif

}  // namespace lodwen::utf8_check
