#include "search/line_search.h"

#include <cstring>
#include <vector>

#include "search/text_rules.h"

namespace lodwen {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// The byte of a line as the match sees it: folded when case is ignored, and a
// TAB standing for a space.
inline unsigned char Working(unsigned char c, bool moji) {
  if (c == '\t') return ' ';
  return moji ? c : FoldByte(c);
}

}  // namespace

bool LineMatches(std::string_view line, const LineQuery& query) {
  const std::string_view w = TrimmedView(line);
  if (query.key.empty() || w.empty()) return false;
  if (query.cmt && w.front() == '\'') return false;
  if (query.key.size() > w.size()) return false;
  const auto* k = reinterpret_cast<const unsigned char*>(query.key.data());
  const auto* s = reinterpret_cast<const unsigned char*>(w.data());
  const std::size_t last = w.size() - query.key.size();
  for (std::size_t at = 0; at <= last; ++at) {
    std::size_t i = 0;
    while (i < query.key.size() && Working(s[at + i], query.moji) == k[i]) ++i;
    if (i == query.key.size()) return true;
  }
  return false;
}

void SearchLines(FileReader& reader, const LineQuery& query, MatchSink& sink) {
  std::vector<char> buffer(kChunk);
  std::size_t held = 0;      // bytes of an unfinished line kept at the front
  std::uint64_t number = 0;  // lines completed so far
  bool skipLf = false;       // the previous read ended on the CR of a CR LF?
  bool atEnd = false;
  auto emit = [&](std::string_view line) {
    ++number;
    if (LineMatches(line, query)) sink.OnMatch(number, TrimmedView(line));
  };
  while (!atEnd) {
    if (buffer.size() - held < kChunk / 2) buffer.resize(buffer.size() * 2);
    const std::size_t got = reader.Read(buffer.data() + held, buffer.size() - held);
    if (got == 0) atEnd = true;
    const char* data = buffer.data();
    std::size_t size = held + got;
    std::size_t at = 0;
    // The held bytes were searched for a line end last time round; searching
    // them again on every read would make a long line cost its length squared.
    const std::size_t searched = held;
    if (skipLf && got > 0) {
      skipLf = false;
      // The CR LF straddled two reads; held is 0 then.
      if (data[0] == '\n') at = 1;
    }
    for (;;) {
      std::size_t stop = at < searched ? searched : at;
      while (stop < size && data[stop] != '\n' && data[stop] != '\r' && data[stop] != '\0') ++stop;
      if (stop == size) break;
      if (data[stop] == '\0') {
        // A NUL ends the text; at the start of a line it ends it with no line.
        if (stop > at) emit(std::string_view(data + at, stop - at));
        return;
      }
      emit(std::string_view(data + at, stop - at));
      at = stop + 1;
      if (data[stop] == '\r') {
        if (at < size) {
          if (data[at] == '\n') ++at;
        } else {
          skipLf = !atEnd;
        }
      }
    }
    // [at, size) is an unfinished line.
    if (atEnd) {
      if (at < size) emit(std::string_view(data + at, size - at));
      return;
    }
    held = size - at;
    if (held > 0 && at > 0) std::memmove(buffer.data(), data + at, held);
  }
}

}  // namespace lodwen
