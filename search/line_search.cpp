#include "search/line_search.h"

#include "search/line_pass.h"

namespace lodwen {

LineSearcher::LineSearcher(std::size_t bufferSize, ScanLevel level, SplitPolicy split)
    : kernels_(KernelsFor(level)), buffer_(bufferSize), split_(split, bufferSize, kernels_) {}

SearchOutcome LineSearcher::Search(FileReader& reader, const LineQuery& query, MatchSink& sink) {
  sink.Begin();
  std::optional<SearchOutcome> outcome = split_.Search(reader, query, sink, buffer_);
  if (!outcome) outcome = SearchPass(reader, query, sink, buffer_, kernels_).outcome;
  if (outcome->ending != SearchEnding::kNotUtf8) sink.Finish();
  return *outcome;
}

}  // namespace lodwen
