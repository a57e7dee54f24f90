// The encodings text comes in and the clipboards want. Beneath everything
// else: the host's converter (core/host.h) speaks in these. What each one
// means byte by byte is encoding/'s job: marks and code units (units.h),
// UTF-8 checking (utf8_check.h), decoding and repair (decode.h), readers
// that look for a mark or decode UTF-16 (text_readers.h); code page 932's
// lead bytes are in core/lead_bytes.h, as the path rules need them.
#pragma once

namespace lodwen {

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kCp932 };

}  // namespace lodwen
