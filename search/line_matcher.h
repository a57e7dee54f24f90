// The line rules over the bytes of a line buffer: where lines begin and end,
// which are comments, whether the key lies inside the trimmed line, and the
// number of each matching line. What it cannot settle before the buffer's
// end it leaves to the next read, saying which bytes to keep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/byte_scan.h"
#include "search/compiled_key.h"
#include "search/line_query.h"
#include "search/match_sink.h"
#include "search/text_rules.h"

namespace lodwen {

// The line rules, written once for both ways a line is seen: whole in the
// buffer, or streamed through it when it is longer than the buffer (counting
// only), where they judge from what has come so far. A line's trimmed part
// is the line without its leading and trailing blanks (IsBlank).
struct LineRule {
  bool skipComments;
  std::size_t keySize;

  // The first non-blank byte in [from, to), or `to`.
  static std::size_t TrimStart(const unsigned char* data, std::size_t from, std::size_t to) {
    while (from < to && IsBlank(data[from])) ++from;
    return from;
  }
  // One past the last non-blank byte in [from, to), or `from`.
  static std::size_t TrimEnd(const unsigned char* data, std::size_t from, std::size_t to) {
    while (to > from && IsBlank(data[to - 1])) --to;
    return to;
  }

  // Whether a line whose first non-blank byte is `first` is a comment: it is
  // not searched at all.
  bool IsComment(unsigned char first) const { return skipComments && first == '\''; }

  // Where a key found at `keyStart` lies against the trimmed part
  // [trimStart, trimEnd); only kInside is a match. On a streamed line
  // trimEnd is the end so far, so a key on its trailing blanks becomes
  // inside once a non-blank byte follows.
  enum class KeyPlace { kInside, kOnLeadingBlanks, kOnTrailingBlanks };
  KeyPlace PlaceOf(std::size_t keyStart, std::size_t trimStart, std::size_t trimEnd) const {
    if (keyStart < trimStart) return KeyPlace::kOnLeadingBlanks;
    if (keyStart + keySize > trimEnd) return KeyPlace::kOnTrailingBlanks;
    return KeyPlace::kInside;
  }
};

class LineMatcher {
 public:
  // The query must outlive the matcher. With `countOnly`, lines are not
  // numbered and matches come as 0 and "".
  LineMatcher(const LineQuery& query, const ScanKernels& kernels, bool countOnly);

  // False when no line can hold the key.
  bool CanMatch() const { return key_.possible; }
  // The buffer size below which the bytes kept of a long line could leave
  // no room to read more.
  std::size_t MinBufferSize() const { return 2 * key_.size; }
  // The line ends passed so far (0 when counting only).
  std::uint64_t LineEnds() const { return lineEnds_; }

  enum class Outcome { kReadMore, kFileEnded, kTextEnded, kStopped };
  struct Step {
    Outcome outcome;
    std::size_t keepFrom = 0;  // with kReadMore: the first byte the next read still needs
  };
  // Searches the buffer's `size` bytes after a read, of which the first
  // `kept` were kept from the last step; `atEnd`: that read found the
  // file's end.
  Step Search(const unsigned char* data, std::size_t kept, std::size_t size, bool atEnd,
              MatchSink& sink);
  // The buffer is full with one unfinished line, when counting only: from
  // now on it streams through the buffer. Returns the first byte to keep.
  std::size_t StreamLongLine(const unsigned char* data, std::size_t size);

 private:
  // A line longer than the buffer, streamed through it: only the bytes a
  // match could still start in are kept from one read to the next.
  struct LongLine {
    bool active = false;
    bool sawNonBlank = false;  // the trimmed line has begun
    bool settled = false;      // matched, or a comment: the rest does not matter
    bool matched = false;
    bool needsNonBlank = false;  // matched if any non-blank byte follows
    std::size_t trimStart = 0;   // where the trimmed line begins in the window (or before it)
  };

  Step SearchLines(const unsigned char* data, std::size_t begin, std::size_t size, bool atEnd,
                   MatchSink& sink);
  // [0, n) is the long line's latest part; its first `old` bytes were seen before.
  void FeedLongLine(const unsigned char* w, std::size_t old, std::size_t n);
  // Keeps the last bytes of the long line a match could start in; returns
  // the first of them.
  std::size_t KeepLongLineTail(std::size_t size);

  CompiledKey key_;
  const ScanKernels& kernels_;
  bool countOnly_;
  LineRule rule_;
  bool pendingCr_ = false;  // the last read ended on a CR that ended a line
  std::uint64_t lineEnds_ = 0;
  LongLine longLine_;
};

}  // namespace lodwen
