// What a report shows of each file, decided from the settings in one place.
// A mode is one value: its entries' layout, what it asks of the search, and
// the sink that turns a file's matches into its entries for the writer.
#pragma once

#include <memory>

#include "search/match_sink.h"
#include "search/report_format.h"
#include "settings/search_settings.h"

namespace lodwen {

class ReportWriter;

struct ReportMode {
  EntryKind layout;
  // The search numbers the lines and hands over each matching line's text;
  // without it every match comes as 0 and "", and lines of any length cost
  // nothing held. Whether a mode ends a file's search early is its sink's
  // reply to a match (kStop), which the encoding rule already honours.
  bool lineText;
  // The sink that writes this mode's entries of each file through `writer`.
  std::unique_ptr<MatchSink> (*sink)(const ReportMode& mode, ReportWriter& writer);
};

// Every matching line: the entry name, the line number and the trimmed line.
extern const ReportMode kListingMode;
// One entry per file: the entry name and how many of its lines match.
extern const ReportMode kCountMode;

const ReportMode& ReportModeFor(const SearchSettings& settings);

}  // namespace lodwen
