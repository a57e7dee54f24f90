#include "search/line_search.h"

#include "search/line_pass.h"

namespace lodwen {

LineSearcher::LineSearcher(std::size_t bufferSize, ScanLevel level, SplitPolicy split)
    : kernels_(KernelsFor(level)), buffer_(bufferSize), split_(split, bufferSize, kernels_) {}

void LineSearcher::Search(FileReader& reader, const LineQuery& query, MatchSink& sink) {
  sink.Begin();
  if (!split_.Search(reader, query, sink, buffer_))
    SearchPass(reader, query, sink, buffer_, kernels_);
  sink.Finish();
}

}  // namespace lodwen
