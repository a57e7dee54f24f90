// One file searched under the encoding rule. A file's encoding: a UTF-8 mark
// (EF BB BF) makes it UTF-8, a UTF-16LE or UTF-16BE mark UTF-16; otherwise
// it is UTF-8 when its bytes up to the first NUL are, else code page 932.
// The mark is not part of line 1.
#pragma once

#include <vector>

#include "core/host.h"
#include "search/key_forms.h"
#include "search/line_query.h"
#include "search/line_search.h"
#include "search/match_sink.h"

namespace lodwen {

class EncodingSearch {
 public:
  EncodingSearch(LineSearcher& searcher, TextConverter& converter);

  // The rule followed (the Linux program): the key in the file's encoding,
  // UTF-16 decoded to UTF-8 first, the mark left out. An ASCII key, or any
  // key in a UTF-8 file, reads the file once. A file without a mark that
  // turns out not to be UTF-8 is opened again and searched with the code
  // page 932 form, `sink` hearing Begin again.
  EncodingVerdict Follow(FileSystem& files, const Bytes& loadPath, const KeyForms& key,
                         LineQuery query, MatchSink& sink);
  // The bytes searched as they are read (the Windows program), the file's
  // encoding noted on the way for the lines a listing shows. A UTF-16 file's
  // bytes, searched so, end at its first NUL as always: what is listed of
  // it is bytes, not UTF-16 characters, and counts as code page 932.
  EncodingVerdict SearchAsRead(FileReader& reader, LineQuery query, MatchSink& sink);

 private:
  LineSearcher& searcher_;
  TextConverter& converter_;
  std::vector<char> ahead_;
};

}  // namespace lodwen
