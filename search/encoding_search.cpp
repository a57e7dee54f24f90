#include "search/encoding_search.h"

#include <string_view>

#include "encoding/text_readers.h"
#include "encoding/units.h"

namespace lodwen {
namespace {

// Bytes read ahead to look for a mark: a small file's whole, so that reading
// ahead costs it no read of its own.
constexpr std::size_t kReadAhead = std::size_t{16} << 10;

// A missing form is an empty key, which matches nothing; the file is still
// read through, so a failing read is reported as with any other key.
std::string_view Key(const std::optional<Bytes>& form) {
  return form ? std::string_view(*form) : std::string_view();
}

// A file in which the key cannot be: its entries are none (a count of 0).
void NothingFound(MatchSink& sink) {
  sink.Begin();
  sink.Finish();
}

}  // namespace

EncodingSearch::EncodingSearch(LineSearcher& searcher, TextConverter& converter)
    : searcher_(searcher), converter_(converter), ahead_(kReadAhead) {}

EncodingVerdict EncodingSearch::Follow(FileSystem& files, const Bytes& loadPath,
                                       const KeyForms& key, LineQuery query, MatchSink& sink) {
  const auto reader = files.Open(loadPath);
  ReadAheadReader file(*reader, ahead_);
  if (const auto mark = FindByteOrderMark(file.Head())) {
    file.Skip(mark->size);
    query.key = Key(key.utf8);
    if (mark->encoding == TextEncoding::kUtf8) {
      searcher_.Search(file, query, sink);
    } else {
      Utf16Reader text(file, mark->encoding, converter_);
      searcher_.Search(text, query, sink);
    }
    return {TextEncoding::kUtf8};
  }
  if (key.utf8 == key.cp932) {
    // An ASCII key is the same bytes in both: one search, which learns the
    // encoding on the way when lines are listed.
    query.key = Key(key.utf8);
    query.utf8 = sink.NeedsLineText() ? Utf8Watch::kNote : Utf8Watch::kNo;
    const SearchOutcome outcome = searcher_.Search(file, query, sink);
    return {outcome.utf8 == Utf8Verdict::kInvalid ? TextEncoding::kCp932 : TextEncoding::kUtf8};
  }
  if (!key.utf8) {
    // Only a code page 932 file can hold this key; its search says whether
    // the file is one.
    query.key = *key.cp932;
    query.utf8 = Utf8Watch::kNote;
    if (searcher_.Search(file, query, sink).utf8 == Utf8Verdict::kInvalid) {
      return {TextEncoding::kCp932};
    }
    NothingFound(sink);
    return {TextEncoding::kUtf8};
  }
  query.key = *key.utf8;
  query.utf8 = Utf8Watch::kRequire;
  if (searcher_.Search(file, query, sink).utf8 != Utf8Verdict::kInvalid) {
    return {TextEncoding::kUtf8};
  }
  // Not UTF-8 after all: the code page 932 form, from the file's start.
  if (!key.cp932) {
    NothingFound(sink);
    return {TextEncoding::kCp932};
  }
  const auto again = files.Open(loadPath);
  query.key = *key.cp932;
  query.utf8 = Utf8Watch::kNo;
  searcher_.Search(*again, query, sink);
  return {TextEncoding::kCp932};
}

EncodingVerdict EncodingSearch::SearchAsRead(FileReader& reader, LineQuery query, MatchSink& sink) {
  // A count lists no line, so its encoding does not matter.
  query.utf8 = sink.NeedsLineText() ? Utf8Watch::kNote : Utf8Watch::kNo;
  const SearchOutcome outcome = searcher_.Search(reader, query, sink);
  if (outcome.utf8Mark) return {TextEncoding::kUtf8, true};
  return {outcome.utf8 == Utf8Verdict::kInvalid ? TextEncoding::kCp932 : TextEncoding::kUtf8};
}

}  // namespace lodwen
