// Runs one file's bytes through the line rules and reports the lines that
// match, without holding more of the file than one buffer (and, when the
// text of a line longer than the buffer is wanted, that line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "search/byte_scan.h"

namespace lodwen {

struct LineQuery {
  std::string_view key;  // as tested: already folded when case is ignored
  bool moji = false;
  bool cmt = false;
};

class MatchSink {
 public:
  virtual ~MatchSink() = default;
  // `lineNumber` counts from 1; `trimmedLine` is the line without its
  // leading and trailing blanks, valid only during the call. When
  // `WantsLines()` is false both are left empty (0 and "").
  virtual void OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) = 0;
  // A sink that only counts says so: the search then neither counts line
  // numbers nor holds lines longer than its buffer.
  virtual bool WantsLines() const { return true; }
};

// Whether one line (as split, not yet trimmed) matches the query.
bool LineMatches(std::string_view line, const LineQuery& query);

// How a large file is searched in parts side by side, one thread each, when
// its reader can read at any offset. Each part begins at a line start; the
// first part's matches go to the sink as they are found, a later part's are
// held until every part before it is done. A later part that would hold too
// much gives up, and the part before it reads on through it instead.
struct SplitPolicy {
  std::size_t parts = 1;           // at most this many parts; 1: never split
  std::uint64_t minPartBytes = 0;  // no part is smaller
  std::size_t maxHeldBytes = 0;    // matched text a later part may hold

  // As many parts as the machine runs threads at once (at most 8), each of
  // at least 4 MiB; the later parts together hold at most 4 MiB of matched
  // text, so memory stays within a few MiB of the report on any machine.
  static SplitPolicy ForThisMachine();
};

// The search with its buffer, reusable from file to file so that many small
// files cost no allocation each.
class LineSearcher {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{256} << 10;

  explicit LineSearcher(std::size_t bufferSize = kDefaultBufferSize,
                        ScanLevel level = BestScanLevel(),
                        SplitPolicy split = SplitPolicy::ForThisMachine());
  ~LineSearcher();
  LineSearcher(const LineSearcher&) = delete;
  LineSearcher& operator=(const LineSearcher&) = delete;

  // Reads `reader` to its end (or its first NUL) and calls `sink` for every
  // matching line, in file order. Read failures propagate as Error. A large
  // file may be read in parts on other threads, but `sink` is only ever
  // called on the caller's.
  void Search(FileReader& reader, const LineQuery& query, MatchSink& sink);
  // The bytes the search holds now: its buffer size, unless the last search
  // needed a whole long line for a listing.
  std::size_t HeldBytes() const { return capacity_; }

 private:
  // How one run through a reader ended: the line ends it passed (counted
  // only when the sink wants lines), and whether a NUL ended the text.
  struct Ending {
    std::uint64_t lineEnds = 0;
    bool textEnded = false;
  };
  Ending Run(FileReader& reader, const LineQuery& query, MatchSink& sink);
  // False, having read nothing, when the file is too small to split or its
  // reader cannot read at offsets.
  bool SearchInParts(FileReader& reader, const LineQuery& query, MatchSink& sink);
  void Reserve(std::size_t capacity);

  std::size_t bufferSize_;
  ScanLevel level_;
  const ScanKernels& kernels_;
  SplitPolicy split_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t capacity_ = 0;
  // The searchers of the later parts, kept for the next large file.
  std::vector<std::unique_ptr<LineSearcher>> helpers_;
};

// One search with a buffer of its own.
void SearchLines(FileReader& reader, const LineQuery& query, MatchSink& sink);

}  // namespace lodwen
