#include "search/line_search.h"

#include <algorithm>
#include <cstring>

#include "search/text_rules.h"

namespace lodwen {
namespace {

// The byte of a line as the match sees it: folded when case is ignored, and a
// TAB standing for a space.
inline unsigned char Working(unsigned char c, bool moji) {
  if (c == '\t') return ' ';
  return moji ? c : FoldByte(c);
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

// The key as the buffer scan uses it.
struct CompiledKey {
  explicit CompiledKey(const LineQuery& query);
  bool Matches(const unsigned char* at) const {
    if (plain) return std::memcmp(at, bytes, size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (work[at[i]] != bytes[i]) return false;
    }
    return true;
  }

  const unsigned char* bytes;
  std::size_t size;
  bool possible = true;  // false: no line can hold the key
  bool plain = false;    // every key byte matches only itself
  unsigned char work[256];
  std::size_t probeOffset = 0;  // where in the key the pair's first byte is
  ProbePair pair{};
};

CompiledKey::CompiledKey(const LineQuery& query)
    : bytes(reinterpret_cast<const unsigned char*>(query.key.data())), size(query.key.size()) {
  for (int c = 0; c < 256; ++c) work[c] = Working(static_cast<unsigned char>(c), query.moji);
  possible = size > 0;
  plain = query.moji;
  // Which line bytes each key byte accepts; at most two.
  struct Accepts {
    unsigned char value[2];
    int count;
    int commonness;
  };
  auto accepts = [&](unsigned char k) {
    Accepts a{{k, k}, 1, 0};
    if (k == '\t' || k == '\r' || k == '\n' || k == 0 || (!query.moji && k >= 'a' && k <= 'z')) {
      a.count = 0;  // no byte of a line becomes this one
    } else if (k == ' ') {
      a = Accepts{{' ', '\t'}, 2, 0};
    } else if (!query.moji && k >= 'A' && k <= 'Z') {
      a = Accepts{{k, static_cast<unsigned char>(k + 0x20)}, 2, 0};
    }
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

// The start of the line holding `at`: just after the last CR or LF in
// [floor, at), or `floor`.
inline std::size_t LineStartBefore(const unsigned char* data, std::size_t floor, std::size_t at) {
  while (at > floor && data[at - 1] != '\n' && data[at - 1] != '\r') --at;
  return at;
}

// A line longer than the buffer, streamed through it when its text is not
// wanted: only its last key-length bytes are kept from one read to the next.
struct LongLine {
  bool active = false;
  bool sawNonBlank = false;  // the trimmed line has begun
  bool settled = false;      // matched, or a comment: the rest does not matter
  bool matched = false;
  bool needsNonBlank = false;  // matched if any non-blank byte follows
  std::size_t trimStart = 0;   // where the trimmed line begins in the window (or before it)

  void Start() { *this = LongLine{true}; }
  // The window's first `discarded` bytes are dropped.
  void Shift(std::size_t discarded) {
    trimStart = trimStart > discarded ? trimStart - discarded : 0;
  }

  // [0, n) is the line's latest part; its first `old` bytes were seen before.
  void Feed(const unsigned char* w, std::size_t old, std::size_t n, const CompiledKey& key,
            const ScanKernels& kernels, bool cmt) {
    if (settled) return;
    if (!sawNonBlank) {
      trimStart = old;
      while (trimStart < n && IsBlank(w[trimStart])) ++trimStart;
      if (trimStart == n) return;
      sawNonBlank = true;
      if (cmt && w[trimStart] == '\'') {
        settled = true;
        return;
      }
    }
    if (needsNonBlank) {
      for (std::size_t i = old; i < n; ++i) {
        if (!IsBlank(w[i])) {
          matched = settled = true;
          return;
        }
      }
      return;
    }
    std::size_t lastNonBlank = n;
    while (lastNonBlank > 0 && IsBlank(w[lastNonBlank - 1])) --lastNonBlank;
    // lastNonBlank is now one past the last non-blank byte (0: none).
    for (std::size_t pos = trimStart + key.probeOffset; pos < n; ++pos) {
      pos = kernels.findProbe(w, pos, n, key.pair);
      if (pos == n) break;
      const std::size_t s = pos - key.probeOffset;
      if (s + key.size > n || !key.Matches(w + s)) continue;
      if (s + key.size <= lastNonBlank) {
        matched = settled = true;
      } else {
        needsNonBlank = true;  // later starts would need the same, further on
      }
      return;
    }
  }
};

}  // namespace

bool LineMatches(std::string_view line, const LineQuery& query) {
  const std::string_view w = TrimmedView(line);
  if (query.key.empty() || w.empty()) return false;
  if (query.cmt && w.front() == '\'') return false;
  if (query.key.size() > w.size()) return false;
  const auto* k = reinterpret_cast<const unsigned char*>(query.key.data());
  const auto* s = reinterpret_cast<const unsigned char*>(w.data());
  const std::size_t last = w.size() - query.key.size();
  for (std::size_t at = 0; at <= last; ++at) {
    std::size_t i = 0;
    while (i < query.key.size() && Working(s[at + i], query.moji) == k[i]) ++i;
    if (i == query.key.size()) return true;
  }
  return false;
}

LineSearcher::LineSearcher(std::size_t bufferSize, ScanLevel level, SplitPolicy split)
    : bufferSize_(std::max<std::size_t>(bufferSize, 16)),
      level_(level),
      kernels_(KernelsFor(level)),
      split_(split) {}

LineSearcher::~LineSearcher() = default;

void LineSearcher::Reserve(std::size_t capacity) {
  buffer_.reset();  // the old buffer's bytes are not needed
  buffer_.reset(new unsigned char[capacity]);
  capacity_ = capacity;
}

void LineSearcher::Search(FileReader& reader, const LineQuery& query, MatchSink& sink) {
  if (!SearchInParts(reader, query, sink)) Run(reader, query, sink);
}

LineSearcher::Ending LineSearcher::Run(FileReader& reader, const LineQuery& query,
                                       MatchSink& sink) {
  const CompiledKey key(query);
  // A long key gets a larger buffer, so that the bytes kept of a long line
  // always leave room to read more.
  const std::size_t wanted = std::max(bufferSize_, 2 * key.size);
  if (capacity_ != wanted) Reserve(wanted);
  unsigned char* data = buffer_.get();
  const ScanKernels& k = kernels_;

  if (!key.possible) {
    // Nothing can match, but the file is still read through, so that a
    // failing read is reported as with any other key.
    while (reader.Read(reinterpret_cast<char*>(data), capacity_) != 0) {
    }
    return {};
  }

  const bool wantsLines = sink.WantsLines();
  const std::size_t m = key.size;
  std::size_t held = 0;        // bytes kept at the front from the last read
  bool pendingCr = false;      // the last read ended on a CR that ended a line
  std::uint64_t lineEnds = 0;  // lines ended before data[pos] (when lines are wanted)
  LongLine longLine;

  for (;;) {
    const std::size_t got = reader.Read(reinterpret_cast<char*>(data) + held, capacity_ - held);
    const bool eof = got == 0;
    const std::size_t size = held + got;
    std::size_t begin = 0;
    if (pendingCr && !eof) {
      // Its LF, if that is what comes next, belongs to the same line end.
      pendingCr = false;
      if (data[0] == '\n') begin = 1;
    }

    if (longLine.active) {
      const std::size_t stop = k.findStop(data, held, size);
      longLine.Feed(data, held, stop, key, k, query.cmt);
      if (stop == size && !eof) {
        // Still no line end: keep the bytes a match could start in.
        const std::size_t keep = std::min(m - 1, size);
        std::memmove(data, data + size - keep, keep);
        longLine.Shift(size - keep);
        held = keep;
        continue;
      }
      longLine.active = false;
      if (longLine.matched) sink.OnMatch(0, {});
      if (stop == size) return {lineEnds, false};
      if (data[stop] == 0) return {lineEnds, true};
      begin = stop;  // the line end, where the next line's search starts
    }

    // Search [begin, size); every line before `begin` is done with.
    std::size_t pos = begin;    // where the next probe starts
    std::size_t floor = begin;  // no unfinished line starts before this
    std::size_t carry = size;   // the first byte to keep for the next read
    bool finished = false;      // the text ended (NUL, or the end of the file)
    for (;;) {
      // Line ends are counted on the way, so a match knows its number.
      const std::size_t q = wantsLines ? k.findProbeCounting(data, pos, size, key.pair, lineEnds)
                                       : k.findProbe(data, pos, size, key.pair);
      if (q == size) break;
      if (data[q] == 0) {
        finished = true;  // the first NUL ends the text
        break;
      }
      pos = q + 1;
      if (q < floor + key.probeOffset) continue;  // would start on an earlier line
      const std::size_t s = q - key.probeOffset;
      if (s + m > size) {
        if (eof || k.findStop(data, q, size) < size) continue;  // no room left on the line
        carry = LineStartBefore(data, floor, q);
        break;
      }
      if (!key.Matches(data + s)) continue;
      // The bytes are the key's; now the line's own rules decide.
      const std::size_t lineStart = LineStartBefore(data, floor, s);
      const std::size_t lineEnd = k.findStop(data, s + m, size);
      if (lineEnd == size && !eof) {
        carry = lineStart;
        break;
      }
      std::size_t trimStart = lineStart;
      while (trimStart < lineEnd && IsBlank(data[trimStart])) ++trimStart;
      if (query.cmt && trimStart < lineEnd && data[trimStart] == '\'') {
        pos = floor = lineEnd;  // a comment line is not searched
        continue;
      }
      std::size_t trimEnd = lineEnd;
      while (trimEnd > trimStart && IsBlank(data[trimEnd - 1])) --trimEnd;
      if (s < trimStart || s + m > trimEnd) continue;  // the key leans on trimmed blanks
      // Between the line's start and its end only the probe byte was passed
      // uncounted, and it ends no line; so were the bytes skipped below.
      if (wantsLines) {
        sink.OnMatch(lineEnds + 1, std::string_view(reinterpret_cast<const char*>(data) + trimStart,
                                                    trimEnd - trimStart));
      } else {
        sink.OnMatch(0, {});
      }
      pos = floor = lineEnd;
    }
    if (finished || eof) return {lineEnds, finished};

    if (carry == size) {
      // The whole buffer was searched: keep the unfinished last line.
      std::size_t t = size;
      while (t > floor && data[t - 1] != '\n' && data[t - 1] != '\r') --t;
      carry = t;
      pendingCr = t == size && t > floor && data[t - 1] == '\r';
    }
    // The bytes kept, from `carry` on, end no line: nothing counted twice.
    held = size - carry;
    if (held > 0 && carry > 0) std::memmove(data, data + carry, held);
    if (held == capacity_) {
      if (wantsLines) {
        // A line longer than the buffer whose text may be listed: hold all of it.
        std::unique_ptr<unsigned char[]> larger(new unsigned char[2 * capacity_]);
        std::memcpy(larger.get(), data, held);
        buffer_ = std::move(larger);
        capacity_ *= 2;
        data = buffer_.get();
      } else {
        // Only whether it matches counts: stream it.
        longLine.Start();
        longLine.Feed(data, 0, size, key, k, query.cmt);
        const std::size_t keep = std::min(m - 1, size);
        std::memmove(data, data + size - keep, keep);
        longLine.Shift(size - keep);
        held = keep;
      }
    }
  }
}

void SearchLines(FileReader& reader, const LineQuery& query, MatchSink& sink) {
  LineSearcher searcher;
  searcher.Search(reader, query, sink);
}

}  // namespace lodwen
