#include "search/line_search.h"

#include "search/line_pass.h"

namespace lodwen {

LineSearcher::LineSearcher(std::size_t bufferSize, ScanLevel level, SplitPolicy split)
    : kernels_(KernelsFor(level)), buffer_(bufferSize), split_(split, bufferSize, kernels_) {}

SearchEnd LineSearcher::Search(FileReader& reader, const LineQuery& query, MatchSink& sink) {
  sink.Begin();
  std::optional<SearchEnd> end = split_.Search(reader, query, sink, buffer_);
  if (!end) end = SearchPass(reader, query, sink, buffer_, kernels_).text;
  if (!end->abandoned) sink.Finish();
  return *end;
}

}  // namespace lodwen
