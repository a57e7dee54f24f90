#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/host.h"
#include "encoding/text_encoding.h"
#include "search/report_format.h"
#include "settings/search_settings.h"

namespace lodwen {

struct ReportEncodings {
  FileEncodings files = FileEncodings::kIgnored;
  // The program's own texts, the key as held and the entry names.
  TextEncoding own = TextEncoding::kUtf8;
  TextConverter* converter = nullptr;  // needed unless the encodings are ignored
};

// A report's bytes, and which encoding each stretch of them is in.
struct Report {
  // One argument's entries, after the previous argument's.
  struct Entries {
    std::size_t end = 0;                       // where they end in `bytes`
    std::size_t nameSize = 0;                  // every entry begins with the entry name
    TextEncoding lines = TextEncoding::kUtf8;  // the listed lines'
    bool markOnLineOne = false;                // a listed line 1 begins with the UTF-8 mark
    Bytes exactName;  // the entry name in UTF-8 where the name in `bytes` stands in for it
  };

  ByteBuffer bytes;
  TextEncoding own = TextEncoding::kUtf8;
  EntryKind kind = EntryKind::kListing;  // how each entry is laid out
  std::size_t headerSize = 0;            // the header line, CR LF included
  std::vector<Entries> files;            // none when the encodings were ignored
};

// Searches every argument's file and returns the whole report, or throws the
// file-open error (and returns nothing) at the first file that cannot be read.
// When case is ignored, `held`'s key is replaced by its folded form once a
// file has been read, and stays so even when a later file fails.
Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings);

}  // namespace lodwen
