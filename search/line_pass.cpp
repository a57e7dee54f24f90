#include "search/line_pass.h"

#include "search/line_matcher.h"

namespace lodwen {

PassEnd SearchPass(FileReader& reader, const LineQuery& query, MatchSink& sink, LineBuffer& buffer,
                   const ScanKernels& kernels) {
  const bool countOnly = sink.CountOnly();
  LineMatcher matcher(query, kernels, countOnly);
  buffer.Prepare(matcher.MinBufferSize());
  if (!matcher.CanMatch()) {
    // Nothing can match, but the file is still read through, so that a
    // failing read is reported as with any other key.
    buffer.ReadThrough(reader);
    return {};
  }
  using Outcome = LineMatcher::Outcome;
  for (;;) {
    const bool atEnd = buffer.Fill(reader) == 0;
    const auto step = matcher.Search(buffer.Data(), buffer.Kept(), buffer.Size(), atEnd, sink);
    if (step.outcome != Outcome::kReadMore) {
      return {matcher.LineEnds(), step.outcome == Outcome::kTextEnded,
              step.outcome == Outcome::kStopped};
    }
    buffer.KeepFrom(step.keepFrom);
    if (buffer.Full()) {
      if (countOnly) {
        buffer.KeepFrom(matcher.StreamLongLine(buffer.Data(), buffer.Size()));
      } else {
        buffer.Grow();  // a line whose text may be listed is held whole
      }
    }
  }
}

}  // namespace lodwen
