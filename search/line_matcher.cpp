#include "search/line_matcher.h"

#include <algorithm>
#include <string_view>

namespace lodwen {
namespace {

// The start of the line holding `at`: just after the last CR or LF in
// [floor, at), or `floor`.
inline std::size_t LineStartBefore(const unsigned char* data, std::size_t floor, std::size_t at) {
  while (at > floor && data[at - 1] != '\n' && data[at - 1] != '\r') --at;
  return at;
}

}  // namespace

LineMatcher::LineMatcher(const LineQuery& query, const ScanKernels& kernels, bool countOnly)
    : key_(query), kernels_(kernels), countOnly_(countOnly), rule_{query.skipComments, key_.size} {}

LineMatcher::Step LineMatcher::Search(const unsigned char* data, std::size_t kept, std::size_t size,
                                      bool atEnd, MatchSink& sink) {
  std::size_t begin = 0;
  if (pendingCr_ && !atEnd) {
    // Its LF, if that is what comes next, belongs to the same line end.
    pendingCr_ = false;
    if (data[0] == '\n') begin = 1;
  }
  if (longLine_.active) {
    const std::size_t stop = kernels_.findStop(data, kept, size);
    FeedLongLine(data, kept, stop);
    if (stop == size && !atEnd) return {Outcome::kReadMore, KeepLongLineTail(size)};
    longLine_.active = false;
    if (longLine_.matched && sink.OnMatch(0, {}) == SinkReply::kStop) return {Outcome::kStopped};
    if (stop == size) return {Outcome::kFileEnded};
    if (data[stop] == 0) return {Outcome::kTextEnded};
    begin = stop;  // the line end, where the next line's search starts
  }
  return SearchLines(data, begin, size, atEnd, sink);
}

// Every line before `begin` is done with.
LineMatcher::Step LineMatcher::SearchLines(const unsigned char* data, std::size_t begin,
                                           std::size_t size, bool atEnd, MatchSink& sink) {
  const std::size_t m = key_.size;
  std::size_t pos = begin;    // where the next probe starts
  std::size_t floor = begin;  // no unfinished line starts before this
  for (;;) {
    // Line ends are counted on the way, so a match knows its number.
    const std::size_t q = countOnly_
                              ? kernels_.findProbe(data, pos, size, key_.pair)
                              : kernels_.findProbeCounting(data, pos, size, key_.pair, lineEnds_);
    if (q == size) break;
    if (data[q] == 0) return {Outcome::kTextEnded};  // the first NUL ends the text
    pos = q + 1;
    if (q < floor + key_.probeOffset) continue;  // would start on an earlier line
    const std::size_t s = q - key_.probeOffset;
    if (s + m > size) {
      if (atEnd || kernels_.findStop(data, q, size) < size) continue;  // no room left on the line
      return {Outcome::kReadMore, LineStartBefore(data, floor, q)};
    }
    if (!key_.Matches(data + s)) continue;
    // The bytes are the key's; now the line's own rules decide.
    const std::size_t lineStart = LineStartBefore(data, floor, s);
    const std::size_t lineEnd = kernels_.findStop(data, s + m, size);
    if (lineEnd == size && !atEnd) return {Outcome::kReadMore, lineStart};
    const std::size_t trimStart = LineRule::TrimStart(data, lineStart, lineEnd);
    if (trimStart < lineEnd && rule_.IsComment(data[trimStart])) {
      pos = floor = lineEnd;
      continue;
    }
    const std::size_t trimEnd = LineRule::TrimEnd(data, trimStart, lineEnd);
    if (rule_.PlaceOf(s, trimStart, trimEnd) != LineRule::KeyPlace::kInside) continue;
    // Between the line's start and its end only the probe byte was passed
    // uncounted, and it ends no line; so were the bytes skipped below.
    const SinkReply reply =
        countOnly_ ? sink.OnMatch(0, {})
                   : sink.OnMatch(lineEnds_ + 1,
                                  std::string_view(reinterpret_cast<const char*>(data) + trimStart,
                                                   trimEnd - trimStart));
    if (reply == SinkReply::kStop) return {Outcome::kStopped};
    pos = floor = lineEnd;
  }
  if (atEnd) return {Outcome::kFileEnded};
  // The whole buffer was searched: keep the unfinished last line. The bytes
  // kept end no line, so nothing is counted twice.
  const std::size_t t = LineStartBefore(data, floor, size);
  pendingCr_ = t == size && t > floor && data[t - 1] == '\r';
  return {Outcome::kReadMore, t};
}

std::size_t LineMatcher::StreamLongLine(const unsigned char* data, std::size_t size) {
  longLine_ = LongLine{true};
  FeedLongLine(data, 0, size);
  return KeepLongLineTail(size);
}

std::size_t LineMatcher::KeepLongLineTail(std::size_t size) {
  const std::size_t from = size - std::min(key_.size - 1, size);
  longLine_.trimStart = longLine_.trimStart > from ? longLine_.trimStart - from : 0;
  return from;
}

void LineMatcher::FeedLongLine(const unsigned char* w, std::size_t old, std::size_t n) {
  LongLine& line = longLine_;
  if (line.settled) return;
  if (!line.sawNonBlank) {
    line.trimStart = LineRule::TrimStart(w, old, n);
    if (line.trimStart == n) return;
    line.sawNonBlank = true;
    if (rule_.IsComment(w[line.trimStart])) {
      line.settled = true;
      return;
    }
  }
  if (line.needsNonBlank) {
    if (LineRule::TrimStart(w, old, n) < n) line.matched = line.settled = true;
    return;
  }
  const std::size_t trimEnd = LineRule::TrimEnd(w, line.trimStart, n);
  for (std::size_t pos = line.trimStart + key_.probeOffset; pos < n; ++pos) {
    pos = kernels_.findProbe(w, pos, n, key_.pair);
    if (pos == n) break;
    const std::size_t s = pos - key_.probeOffset;
    if (s + key_.size > n || !key_.Matches(w + s)) continue;
    switch (rule_.PlaceOf(s, line.trimStart, trimEnd)) {
      case LineRule::KeyPlace::kInside:
        line.matched = line.settled = true;
        return;
      case LineRule::KeyPlace::kOnTrailingBlanks:
        line.needsNonBlank = true;  // so would any later key, further on
        return;
      case LineRule::KeyPlace::kOnLeadingBlanks:
        break;  // none: the search starts inside the trimmed part
    }
  }
}

}  // namespace lodwen
