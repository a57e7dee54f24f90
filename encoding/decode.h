// Text brought into UTF-8 or UTF-16 with U+FFFD for what does not decode,
// and the exact form of a text in another encoding. What a code page 932
// byte means is always the host converter's answer, never ours.
#pragma once

#include <optional>
#include <string_view>

#include "core/host.h"

namespace lodwen {

// Appends `text` with every byte at which no well-formed UTF-8 sequence
// begins replaced by U+FFFD, one replacement per such byte: the rule GLib
// shows file names by (g_filename_display_name, g_utf8_make_valid), kept
// here so that lodwen-report gives the Linux program's text without GLib.
// iconv has no such repair: it only stops at the first bad byte.
void AppendValidUtf8(std::string_view text, Bytes& out);

// Appends `text`, read in `from`, as `to` (kUtf8 or kUtf16Le), each
// character that does not decode becoming U+FFFD. A character is what the
// encoding makes one: a code page 932 lead byte with a trail byte, a UTF-16
// surrogate pair, a UTF-8 sequence; a lead without its trail, a lone
// surrogate, a stray byte are one character each. UTF-8 is repaired by the
// rule of AppendValidUtf8. Text that converts whole costs one conversion.
void AppendDecoded(std::string_view text, TextEncoding from, TextEncoding to,
                   TextConverter& converter, Bytes& out);

// The end of the fewest whole characters at the front of `text` (as
// AppendDecoded divides it) that hold at least `atLeast` bytes; text.size()
// when the text is no longer. Decoding a text cut there gives what decoding
// it whole gives.
std::size_t CharactersEnd(std::string_view text, TextEncoding encoding, std::size_t atLeast);

// The bytes that are `text` in `to`: they convert back to `text` unchanged.
// Nothing when some character has no form there, or only one that reads
// back as another (glibc writes the yen sign as "\", which reads back as a
// backslash).
std::optional<Bytes> ExactForm(std::string_view text, TextEncoding from, TextEncoding to,
                               TextConverter& converter);

}  // namespace lodwen
