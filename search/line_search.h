// Runs one file's bytes through the line rules and reports the lines that
// match, without holding more of the file than one buffer (and, when the
// text of a line longer than the buffer is wanted, that line).
#pragma once

#include <cstddef>

#include "core/host.h"
#include "search/byte_scan.h"
#include "search/line_buffer.h"
#include "search/line_query.h"
#include "search/match_sink.h"
#include "search/split_search.h"

namespace lodwen {

// The search with its buffers, reusable from file to file so that many
// small files cost no allocation each.
class LineSearcher {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{256} << 10;

  explicit LineSearcher(std::size_t bufferSize = kDefaultBufferSize,
                        ScanLevel level = BestScanLevel(),
                        SplitPolicy split = SplitPolicy::ForThisMachine());

  // Reads `reader` to its end (or its first NUL, or the sink's kStop) and
  // tells `sink` of the file's beginning, every matching line in file order,
  // and its end (not when the search was abandoned). Read failures propagate
  // as Error. A large file may be read in parts on other threads, but `sink`
  // is only ever called on the caller's. Returns how the search ended and
  // what it found out about the text, as the query asked.
  SearchOutcome Search(FileReader& reader, const LineQuery& query, MatchSink& sink);

 private:
  const ScanKernels& kernels_;
  LineBuffer buffer_;
  SplitSearch split_;
};

}  // namespace lodwen
