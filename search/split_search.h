// A large file searched in parts side by side, one thread each, when its
// reader can read at any offset. Reading a cached file costs the system more
// than the search costs us, and two threads each reading their own part take
// about half the time of one reading it all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/host.h"
#include "search/byte_scan.h"
#include "search/line_buffer.h"
#include "search/line_query.h"
#include "search/match_sink.h"

namespace lodwen {

// Each part begins at a line start; the first part's matches go to the sink
// as they are found, a later part's are held until every part before it is
// done. A later part that would hold too much gives up, and the part before
// it reads on through it instead.
struct SplitPolicy {
  std::size_t parts = 1;           // at most this many parts; 1: never split
  std::uint64_t minPartBytes = 0;  // no part is smaller
  std::size_t maxHeldBytes = 0;    // matched text a later part may hold

  // As many parts as the machine runs threads at once (at most 8), each of
  // at least 4 MiB; the later parts together hold at most 4 MiB of matched
  // text, so memory stays within a few MiB of the report on any machine.
  static SplitPolicy ForThisMachine();
};

class SplitSearch {
 public:
  SplitSearch(SplitPolicy policy, std::size_t bufferSize, const ScanKernels& kernels);

  // Searches `reader` in parts, the first on the caller's thread through
  // `first`, the others on threads that end before this returns; `sink` is
  // only ever called on the caller's thread. Nothing, having read nothing,
  // when the file is too small to split or its reader cannot read at
  // offsets. Read failures propagate as Error where one reader going front
  // to back would meet them. A part that finds the text not UTF-8 where the
  // query requires it ends every part.
  std::optional<SearchOutcome> Search(FileReader& reader, const LineQuery& query, MatchSink& sink,
                                      LineBuffer& first);

 private:
  SplitPolicy policy_;
  std::size_t bufferSize_;
  const ScanKernels& kernels_;
  std::vector<LineBuffer> buffers_;  // the later parts', kept for the next large file
};

}  // namespace lodwen
