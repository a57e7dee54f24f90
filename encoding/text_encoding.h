// The encodings text comes in, and how a search treats the files' ones. The
// rest of this folder, by job: marks and code units (units.h), lead bytes
// (lead_bytes.h), UTF-8 checking (utf8_check.h), decoding and repair
// (decode.h), the key in each encoding (key_forms.h), readers that look for
// a mark or decode UTF-16 in front of the line search (text_readers.h).
#pragma once

namespace lodwen {

// The encodings a file's text may come in, and the clipboards want.
enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kCp932 };

// How the batch search treats the files' encodings.
enum class FileEncodings {
  kIgnored,   // bytes as they are, nothing noted: the report's bytes are all
  kNoted,     // bytes as they are, each file's encoding noted for a Unicode form
  kFollowed,  // the encoding rule: the key in each file's encoding, UTF-16 decoded
};

}  // namespace lodwen
