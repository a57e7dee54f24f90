// The key as the buffer scan uses it: what each key byte accepts in a line,
// and the probe that finds candidates, built from the key bytes that are
// rarest in the text this program searches.
#pragma once

#include <cstddef>
#include <cstring>

#include "search/byte_scan.h"
#include "search/line_query.h"

namespace lodwen {

struct CompiledKey {
  explicit CompiledKey(const LineQuery& query);
  // Whether the `size` bytes at `at` are the key's, as the line rules see them.
  bool Matches(const unsigned char* at) const {
    if (plain) return std::memcmp(at, bytes, size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (matchForm[at[i]] != bytes[i]) return false;
    }
    return true;
  }

  const unsigned char* bytes;
  std::size_t size;
  bool possible = true;  // false: no line can hold the key
  bool plain = false;    // every key byte matches only itself
  // Each line byte as the match compares it: a TAB as a space, folded when
  // case is ignored.
  unsigned char matchForm[256];
  std::size_t probeOffset = 0;  // where in the key the pair's first byte is
  ProbePair pair{};
};

}  // namespace lodwen
