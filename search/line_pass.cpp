#include "search/line_pass.h"

#include "encoding/utf8_check.h"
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
  // Each byte is validated once, as it arrives: the bytes kept from the last
  // read were seen then.
  const bool watch = query.utf8 != Utf8Watch::kNo;
  Utf8Validator utf8;
  const auto verdict = [&] {
    utf8.Finish();
    return SearchEnd{utf8.Invalid() ? Utf8Verdict::kInvalid : Utf8Verdict::kValid,
                     utf8.StartsWithUtf8Mark(), false};
  };
  for (;;) {
    const bool atEnd = buffer.Fill(reader) == 0;
    if (watch && !utf8.Settled()) {
      utf8.Feed(buffer.Data() + buffer.Kept(), buffer.Size() - buffer.Kept());
      if (utf8.Invalid() && query.utf8 == Utf8Watch::kRequire) {
        return {matcher.LineEnds(), false, false, {Utf8Verdict::kInvalid, false, true}};
      }
    }
    const auto step = matcher.Search(buffer.Data(), buffer.Kept(), buffer.Size(), atEnd, sink);
    if (step.outcome != Outcome::kReadMore) {
      PassEnd end{matcher.LineEnds(), step.outcome == Outcome::kTextEnded,
                  step.outcome == Outcome::kStopped};
      if (watch) end.text = verdict();
      return end;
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
