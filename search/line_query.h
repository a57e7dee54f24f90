// What one search looks for, in the terms of what the settings mean, and
// what it finds out about the text besides its matches.
#pragma once

#include <string_view>

#include "core/text_encoding.h"

#include "settings/search_settings.h"

namespace lodwen {

// Whether a search also finds out if the text is UTF-8 as far as its first
// NUL (the encoding rule's question about a file without a mark).
enum class Utf8Watch {
  kNo,
  kNote,     // alongside: the search goes on either way
  kRequire,  // the search is wanted only for UTF-8 text: it is abandoned at
             // the first byte that shows otherwise, its matches void
};

struct LineQuery {
  std::string_view key;  // as tested: already folded when case is ignored
  bool caseSensitive = false;
  bool skipComments = false;  // lines whose first non-blank byte is "'"
  Utf8Watch utf8 = Utf8Watch::kNo;
};

// The line rules the settings ask for. `key` is the key as tested, which the
// caller folds (or, searching in several encodings, leaves empty).
inline LineQuery QueryFor(const SearchSettings& settings, std::string_view key) {
  return {.key = key, .caseSensitive = settings.moji, .skipComments = settings.cmt};
}

enum class Utf8Verdict { kUnchecked, kValid, kInvalid };

// How a search ended.
enum class SearchEnding {
  kComplete,  // the text was read to its end: the file's end or its first NUL
  kStopped,   // the sink replied kStop; a UTF-8 verdict asked for still covers
              // the whole text, read on for it alone
  kNotUtf8,   // with kRequire: the text is not UTF-8, so the search was
              // abandoned and its matches are void
};

// How a search ended and what it found out about the text on the way.
struct SearchOutcome {
  SearchEnding ending = SearchEnding::kComplete;
  // Of the text up to its first NUL, never of a part of it; kUnchecked when
  // not asked, and also when no line could match.
  Utf8Verdict utf8 = Utf8Verdict::kUnchecked;
  bool utf8Mark = false;  // the text begins with EF BB BF (known when utf8 is checked)
};

// The search's verdict on a file's encoding, as the report's Unicode forms
// need it: the encoding of the lines it listed, and whether line 1, when
// listed, begins with the UTF-8 mark (which those forms leave out). Made
// from the whole text, even when the sink stopped the search early.
struct EncodingVerdict {
  TextEncoding lines = TextEncoding::kUtf8;
  bool markOnLineOne = false;
};

}  // namespace lodwen
