// Where a search's matches go. The search says when a file begins, hands
// over each matching line in file order, and says when the file is done;
// the sink's reply to a match may end the search early.
#pragma once

#include <cstdint>
#include <string_view>

namespace lodwen {

enum class SinkReply { kContinue, kStop };

class MatchSink {
 public:
  virtual ~MatchSink() = default;
  // A sink that needs no line's number or text says so (a count): the
  // search then neither counts line numbers nor holds lines longer than its
  // buffer, and every match comes as 0 and "".
  virtual bool NeedsLineText() const { return true; }
  // Before the file's first read. It comes again for the same file when the
  // search starts over (the file was not in the encoding first thought):
  // whatever came since the last Begin is then void.
  virtual void Begin() {}
  // `lineNumber` counts from 1; `trimmedLine` is the line without its
  // leading and trailing blanks, valid only during the call. kStop ends
  // the search: no more matches, and no more reads unless the query asks
  // whether the text is UTF-8, which only the whole text can answer.
  virtual SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) = 0;
  // Once the search has ended, by the text's end or by kStop; not after a
  // read failure, nor when the search was abandoned.
  virtual void Finish() {}
};

}  // namespace lodwen
