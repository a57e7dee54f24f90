// The batch search: every argument's file searched in turn, its entries
// written as the settings' report mode lays them out, in the forms the host
// asked for.
#pragma once

#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/text_encoding.h"
#include "search/report_writer.h"
#include "settings/search_settings.h"

namespace lodwen {

// How the batch search treats the files' encodings.
enum class FileEncodings {
  kIgnored,   // bytes as they are, nothing noted: the report's bytes are all
  kNoted,     // bytes as they are, each file's encoding noted for a Unicode form
  kFollowed,  // the encoding rule: the key in each file's encoding, UTF-16 decoded
};

struct ReportEncodings {
  FileEncodings files = FileEncodings::kIgnored;
  // The program's own texts, the key as held and the entry names.
  TextEncoding own = TextEncoding::kUtf8;
  TextConverter* converter = nullptr;  // needed unless the encodings are ignored
};

// The forms a report is written in under each treatment: the bytes alone;
// the bytes and UTF-16 beside them (the Windows clipboard); UTF-8 text (the
// Linux clipboard and lodwen-report --utf8).
ReportForms FormsFor(FileEncodings files);

// Searches every argument's file and returns the whole report, or throws the
// file-open error (and returns nothing) at the first file that cannot be read.
// When case is ignored, `held`'s key is replaced by its folded form once a
// file has been read, and stays so even when a later file fails.
Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings);
// The same in other forms than the treatment's own.
Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings,
                   const ReportForms& forms);

}  // namespace lodwen
