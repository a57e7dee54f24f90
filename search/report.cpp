#include "search/report.h"

#include <optional>
#include <utility>

#include "search/encoding_search.h"
#include "search/key_forms.h"
#include "search/line_search.h"
#include "search/report_mode.h"
#include "search/text_rules.h"

namespace lodwen {

ReportForms FormsFor(FileEncodings files) {
  switch (files) {
    case FileEncodings::kIgnored:
      break;
    case FileEncodings::kNoted:
      return {.text = ReportForms::Text::kBytes, .utf16 = true};
    case FileEncodings::kFollowed:
      return {.text = ReportForms::Text::kUtf8};
  }
  return {};
}

Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings) {
  return BuildReport(held, arguments, files, header, encodings, FormsFor(encodings.files));
}

Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings,
                   const ReportForms& forms) {
  const ReportMode& mode = ReportModeFor(held);
  ReportWriter writer(mode.layout, forms, encodings.own, encodings.converter);
  writer.Header(header, held.key);
  const std::unique_ptr<MatchSink> entries = mode.sink(mode, writer);
  // One buffer for every file: many small files then cost no allocation each.
  LineSearcher searcher;
  const FileEncodings treatment = encodings.files;
  std::optional<EncodingSearch> encoded;
  KeyForms keys;
  if (treatment != FileEncodings::kIgnored) {
    encoded.emplace(searcher, *encodings.converter);
    if (treatment == FileEncodings::kFollowed) {
      keys = KeyFormsOf(held.key, encodings.own, held.moji, *encodings.converter);
    }
  }
  for (const Bytes& argument : arguments) {
    // The exact name is the one the lookup found: ask in this order.
    Bytes name = files.LookupEntryName(argument);
    writer.BeginFile(std::move(name), files.ExactEntryName(argument));
    const Bytes path = files.LoadPath(argument, writer.Name());
    EncodingVerdict verdict;
    if (treatment == FileEncodings::kFollowed) {
      verdict = encoded->Follow(files, path, keys, QueryFor(held, {}), *entries);
    } else {
      const auto reader = files.Open(path);
      const Bytes key = KeyAsTested(held.key, held.moji);
      const LineQuery query = QueryFor(held, key);
      if (treatment == FileEncodings::kNoted) {
        verdict = encoded->SearchAsRead(*reader, query, *entries);
      } else {
        searcher.Search(*reader, query, *entries);
      }
    }
    // Only a file read to its end folds the held key, as a failed read
    // would have stopped the run before the key was touched.
    held.key = KeyAsTested(held.key, held.moji);
    writer.EndFile(verdict);
  }
  return writer.Take();
}

}  // namespace lodwen
