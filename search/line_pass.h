// One pass through a reader, front to back: the line buffer and the line
// matcher in turn until the text ends or the sink stops it.
#pragma once

#include <cstdint>

#include "core/host.h"
#include "search/byte_scan.h"
#include "search/line_buffer.h"
#include "search/line_query.h"
#include "search/match_sink.h"

namespace lodwen {

// What a pass does when its sink stops it while the query asks whether the
// text is UTF-8. A verdict is never made from the bytes read so far: a
// later byte may still show the text is not UTF-8.
enum class AfterStop {
  kCheckRest,  // reads on to the text's end only to check it
  kEnd,        // ends at once, the verdict left unchecked: the caller
               // discards what the pass found
};

struct PassEnd {
  std::uint64_t lineEnds = 0;  // passed; counted only when the sink wants line numbers
  bool textEnded = false;      // a NUL ended the text
  SearchOutcome outcome{};
};

// Reads `reader` to its end or its first NUL and hands every matching line
// to `sink.OnMatch`, in file order, checking on the way whether the text is
// UTF-8 when the query asks. Read failures propagate as Error.
PassEnd SearchPass(FileReader& reader, const LineQuery& query, MatchSink& sink, LineBuffer& buffer,
                   const ScanKernels& kernels, AfterStop afterStop = AfterStop::kCheckRest);

}  // namespace lodwen
