// Bytes that differ from place to place, so that a block moved, cut or
// written over in the wrong place shows in a comparison.
#pragma once

#include <cstddef>
#include <string>

namespace lodwen {

inline std::string Pattern(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
  return bytes;
}

}  // namespace lodwen
