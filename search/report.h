#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/host.h"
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

// A report's bytes, and which encoding each stretch of them is in.
struct Report {
  // One argument's entries, after the previous argument's.
  struct Entries {
    std::size_t end = 0;                       // where they end in `bytes`
    std::size_t nameSize = 0;                  // every entry begins with the entry name
    TextEncoding lines = TextEncoding::kUtf8;  // the listed lines'
    bool markOnLineOne = false;                // a listed line 1 begins with the UTF-8 mark
  };

  ByteBuffer bytes;
  TextEncoding own = TextEncoding::kUtf8;
  bool counts = false;         // the entries are counts, not lines
  std::size_t headerSize = 0;  // the header line, CR LF included
  std::vector<Entries> files;  // none when the encodings were ignored
};

// Searches every argument's file and returns the whole report, or throws the
// file-open error (and returns nothing) at the first file that cannot be read.
// When case is ignored, `held`'s key is replaced by its folded form once a
// file has been read, and stays so even when a later file fails.
Report BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                   std::string_view header, const ReportEncodings& encodings);

// The report as text in `to` (UTF-8 or UTF-16LE): the header, the key and
// the names from the program's own encoding (bytes that are not UTF-8 where
// UTF-8 is its own become U+FFFD, one per byte, as GLib shows file names),
// each listed line from its file's, without a UTF-8 mark.
ByteBuffer ReportText(const Report& report, TextEncoding to, TextConverter& converter);
// The report as UTF-8, taking its bytes over when they are that already.
ByteBuffer ReportUtf8(Report report, TextConverter& converter);

}  // namespace lodwen
