#include "search/line_pass.h"

#include "encoding/utf8_check.h"
#include "search/line_matcher.h"

namespace lodwen {
namespace {

// Feeds the rest of the text to `utf8` until its answer is settled, the
// buffer's bytes having been fed already.
void CheckRest(FileReader& reader, LineBuffer& buffer, Utf8Validator& utf8) {
  buffer.KeepFrom(buffer.Size());
  while (!utf8.Settled() && buffer.Fill(reader) != 0) {
    utf8.Feed(buffer.Data(), buffer.Size());
    buffer.KeepFrom(buffer.Size());
  }
}

}  // namespace

PassEnd SearchPass(FileReader& reader, const LineQuery& query, MatchSink& sink, LineBuffer& buffer,
                   const ScanKernels& kernels, AfterStop afterStop) {
  const bool countOnly = !sink.NeedsLineText();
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
  const SearchOutcome notUtf8{SearchEnding::kNotUtf8, Utf8Verdict::kInvalid, false};
  const auto verdict = [&](SearchEnding ending) {
    utf8.Finish();
    return SearchOutcome{ending, utf8.Invalid() ? Utf8Verdict::kInvalid : Utf8Verdict::kValid,
                         utf8.StartsWithUtf8Mark()};
  };
  for (;;) {
    const bool atEnd = buffer.Fill(reader) == 0;
    if (watch && !utf8.Settled()) {
      utf8.Feed(buffer.Data() + buffer.Kept(), buffer.Size() - buffer.Kept());
      if (utf8.Invalid() && query.utf8 == Utf8Watch::kRequire) {
        return {matcher.LineEnds(), false, notUtf8};
      }
    }
    const auto step = matcher.Search(buffer.Data(), buffer.Kept(), buffer.Size(), atEnd, sink);
    if (step.outcome == Outcome::kStopped) {
      PassEnd end{matcher.LineEnds(), false, {SearchEnding::kStopped}};
      if (!watch || afterStop == AfterStop::kEnd) return end;
      CheckRest(reader, buffer, utf8);
      end.textEnded = utf8.Settled() && !utf8.Invalid();  // settled so only by a NUL
      end.outcome = utf8.Invalid() && query.utf8 == Utf8Watch::kRequire
                        ? notUtf8
                        : verdict(SearchEnding::kStopped);
      return end;
    }
    if (step.outcome != Outcome::kReadMore) {
      PassEnd end{matcher.LineEnds(), step.outcome == Outcome::kTextEnded};
      if (watch) end.outcome = verdict(SearchEnding::kComplete);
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
