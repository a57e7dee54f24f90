#include "search/compiled_key.h"

#include <algorithm>
#include <utility>

#include "search/text_rules.h"

namespace lodwen {
namespace {

// The byte of a line as the match sees it: folded when case is ignored, and a
// TAB standing for a space.
unsigned char MatchForm(unsigned char c, bool caseSensitive) {
  if (c == '\t') return ' ';
  return CaseForm(c, caseSensitive);
}

// Bytes that end a line, and so are in none.
constexpr bool EndsLines(unsigned char c) {
  return c == '\r' || c == '\n' || c == 0;
}

// How common a byte is in the text this program searches (Japanese text in
// Shift-JIS, program sources, logs): higher is more common. Only the order
// matters; it picks the key bytes that make the fewest false candidates.
int Commonness(unsigned char c) {
  static constexpr const char* kLetters = "etaoinsrhldcumfpgwybvkxjqz";
  if (c == ' ') return 1000;
  if (c >= 'a' && c <= 'z') {
    return 900 - 10 * static_cast<int>(std::strchr(kLetters, c) - kLetters);
  }
  if (c >= 'A' && c <= 'Z') {
    return 500 - 8 * static_cast<int>(std::strchr(kLetters, c + 0x20) - kLetters);
  }
  if (c >= '0' && c <= '9') return 550;
  if (c < 0x20) return c == '\t' ? 700 : 10;
  if (c < 0x80) return std::strchr(",.;:-_()'\"/=", c) != nullptr ? 600 : 300;
  if (c >= 0x81 && c <= 0x83) return 800;  // punctuation, hiragana, katakana leads
  if ((c >= 0x88 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEA)) return 450;  // kanji leads
  return 400;                                                            // other trail bytes
}

}  // namespace

CompiledKey::CompiledKey(const LineQuery& query)
    : bytes(reinterpret_cast<const unsigned char*>(query.key.data())), size(query.key.size()) {
  const bool caseSensitive = query.caseSensitive;
  for (int c = 0; c < 256; ++c)
    matchForm[c] = MatchForm(static_cast<unsigned char>(c), caseSensitive);
  possible = size > 0;
  plain = caseSensitive;
  // Which line bytes each key byte accepts; at most two.
  struct Accepts {
    unsigned char value[2];
    int count;
    int commonness;
  };
  // The line bytes whose match form is each key byte: the match form's
  // inverse, so that what folding and TABs accept is decided by it alone.
  Accepts byForm[256] = {};
  for (int c = 0; c < 256; ++c) {
    const auto line = static_cast<unsigned char>(c);
    if (EndsLines(line)) continue;
    Accepts& a = byForm[matchForm[c]];
    a.value[a.count++] = line;
  }
  auto accepts = [&](unsigned char k) {
    Accepts a = byForm[k];
    if (a.count == 1) a.value[1] = a.value[0];
    if (a.count == 2 && a.value[1] == k) std::swap(a.value[0], a.value[1]);  // the key's own first
    for (int i = 0; i < a.count; ++i) a.commonness += Commonness(a.value[i]);
    return a;
  };
  // The rarest key byte whose value is neither `a` nor `b`; `size` if none.
  auto rarestOther = [&](unsigned char a, unsigned char b) {
    std::size_t found = size;
    int foundScore = 1 << 30;
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] == a || bytes[i] == b) continue;
      const int score = accepts(bytes[i]).commonness;
      if (score < foundScore) {
        found = i;
        foundScore = score;
      }
    }
    return found;
  };
  // The rarest key byte, then the rarest other byte value, make the probe.
  std::size_t best = 0;
  int bestScore = 1 << 30;
  for (std::size_t i = 0; i < size; ++i) {
    const Accepts a = accepts(bytes[i]);
    if (a.count == 0) possible = false;  // TAB, CR, LF, NUL, or a-z when folded
    if (a.count != 1 || a.value[0] != bytes[i]) plain = false;
    if (a.commonness < bestScore) {
      best = i;
      bestScore = a.commonness;
    }
  }
  if (!possible) return;
  std::size_t second = rarestOther(bytes[best], bytes[best]);
  if (second == size) second = best;  // one byte value throughout
  const std::size_t lo = std::min(best, second), hi = std::max(best, second);
  const Accepts first = accepts(bytes[lo]), last = accepts(bytes[hi]);
  probeOffset = lo;
  pair.first[0] = first.value[0];
  pair.first[1] = first.value[1];
  pair.second[0] = last.value[0];
  pair.second[1] = last.value[1];
  pair.distance = hi - lo;

  // A third byte sifts the pairs inside the scan, so that a pair of rare
  // letters that common words happen to show (both cases of "q" and "z",
  // say) does not stop the scan thousands of times a megabyte. The rarest
  // byte value that is neither of the pair's is the most telling.
  const std::size_t third = rarestOther(bytes[lo], bytes[hi]);
  if (third == size) return;
  const Accepts extra = accepts(bytes[third]);
  pair.hasThird = true;
  pair.third[0] = extra.value[0];
  pair.third[1] = extra.value[1];
  pair.thirdOffset = static_cast<std::ptrdiff_t>(third) - static_cast<std::ptrdiff_t>(lo);
}

}  // namespace lodwen
