// A report turned into text for a Unicode clipboard: every piece decoded
// from the encoding it is in.
#pragma once

#include "core/byte_buffer.h"
#include "core/host.h"
#include "search/report.h"

namespace lodwen {

// The report as text in `to` (UTF-8 or UTF-16LE): the header, the key and
// the names from the program's own encoding (bytes that are not UTF-8 where
// UTF-8 is its own become U+FFFD, one per byte, as GLib shows file names),
// each listed line from its file's, without a UTF-8 mark.
ByteBuffer ReportText(const Report& report, TextEncoding to, TextConverter& converter);
// The report as UTF-8, taking its bytes over when they are that already.
ByteBuffer ReportUtf8(Report report, TextConverter& converter);

}  // namespace lodwen
