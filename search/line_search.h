// Runs one file's bytes through the line rules and reports the lines that
// match, without holding more of the file than one buffer (and, when the
// text of a line longer than the buffer is wanted, that line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/host.h"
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

// The search with its buffer, reusable from file to file so that many small
// files cost no allocation each.
class LineSearcher {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{256} << 10;

  explicit LineSearcher(std::size_t bufferSize = kDefaultBufferSize,
                        ScanLevel level = BestScanLevel());
  ~LineSearcher();
  LineSearcher(const LineSearcher&) = delete;
  LineSearcher& operator=(const LineSearcher&) = delete;

  // Reads `reader` to its end (or its first NUL) and calls `sink` for every
  // matching line, in file order. Read failures propagate as Error.
  void Search(FileReader& reader, const LineQuery& query, MatchSink& sink);
  // The bytes the search holds now: its buffer size, unless the last search
  // needed a whole long line for a listing.
  std::size_t HeldBytes() const { return capacity_; }

 private:
  struct Run;
  void Reserve(std::size_t capacity);

  std::size_t bufferSize_;
  const ScanKernels& kernels_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t capacity_ = 0;
};

// One search with a buffer of its own.
void SearchLines(FileReader& reader, const LineQuery& query, MatchSink& sink);

}  // namespace lodwen
