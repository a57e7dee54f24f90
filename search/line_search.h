// Runs one file's bytes through the line rules and reports the lines that
// match, without holding more of the file than the longest line needs.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace lodwen {

struct LineQuery {
  std::string_view key;  // as tested: already folded when case is ignored
  bool moji = false;
  bool cmt = false;
};

class MatchSink {
 public:
  virtual ~MatchSink() = default;
  // `lineNumber` counts from 1; `trimmedLine` is the line without its
  // leading and trailing blanks, valid only during the call.
  virtual void OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) = 0;
};

// Whether one line (as split, not yet trimmed) matches the query.
bool LineMatches(std::string_view line, const LineQuery& query);

// Reads `reader` to its end (or its first NUL) and calls `sink` for every
// matching line, in file order. Read failures propagate as Error.
void SearchLines(FileReader& reader, const LineQuery& query, MatchSink& sink);

}  // namespace lodwen
