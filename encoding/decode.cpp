#include "encoding/decode.h"

#include <cstddef>

#include "core/lead_bytes.h"
#include "encoding/units.h"
#include "encoding/utf8_check.h"
#include "encoding/utf8_internal.h"

namespace lodwen {
namespace {

using utf8_check::SequenceAt;
using utf8_check::SkipAscii;

// The length of the character at p[i] as `encoding` divides its text.
std::size_t CharacterAt(TextEncoding encoding, const unsigned char* p, std::size_t i,
                        std::size_t size) {
  switch (encoding) {
    case TextEncoding::kCp932:
      return IsCp932LeadByte(p[i]) && i + 1 < size && IsCp932TrailByte(p[i + 1]) ? 2 : 1;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
      return Utf16CharacterSize(p + i, size - i, encoding);
    case TextEncoding::kUtf8:
      break;
  }
  const std::size_t length = SequenceAt(p, i, size);
  return length != 0 ? length : 1;
}

// Characters per conversion once a text has shown that something in it does
// not decode: few enough that a bad stretch is found without converting the
// good ones many times, many enough that a mostly good text costs few calls.
constexpr std::size_t kCharactersPerRun = 256;

}  // namespace

void AppendValidUtf8(std::string_view text, Bytes& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t copied = 0;  // text before this is in `out`
  for (std::size_t i = SkipAscii(p, 0, size, false); i < size; i = SkipAscii(p, i, size, false)) {
    const std::size_t length = SequenceAt(p, i, size);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(text, copied, i - copied);
    AppendReplacement(TextEncoding::kUtf8, out);
    copied = ++i;
  }
  out.append(text, copied, size - copied);
}

void AppendDecoded(std::string_view text, TextEncoding from, TextEncoding to,
                   TextConverter& converter, Bytes& out) {
  if (from == TextEncoding::kUtf8) {
    if (to == TextEncoding::kUtf8) {
      AppendValidUtf8(text, out);
      return;
    }
    if (IsValidUtf8(text) && converter.Convert(text, from, to, out)) return;
  } else if (from == TextEncoding::kCp932 && IsAscii(text)) {
    AppendAscii(text, to, out);  // code page 932 keeps ASCII as it is
    return;
  } else if (converter.Convert(text, from, to, out)) {
    return;
  }
  // Something in it does not decode: a run at a time, and a run that fails
  // character by character.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    std::size_t end = i;
    for (std::size_t k = 0; k < kCharactersPerRun && end < size; ++k) {
      end += CharacterAt(from, p, end, size);
    }
    if (!converter.Convert(text.substr(i, end - i), from, to, out)) {
      for (std::size_t at = i; at < end;) {
        const std::size_t length = CharacterAt(from, p, at, size);
        if (!converter.Convert(text.substr(at, length), from, to, out)) AppendReplacement(to, out);
        at += length;
      }
    }
    i = end;
  }
}

std::size_t CharactersEnd(std::string_view text, TextEncoding encoding, std::size_t atLeast) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  if (atLeast >= size) return size;
  if (encoding == TextEncoding::kUtf8) {
    // A sequence holds no byte but its first that could begin one, and is
    // at most four bytes long: the character around `atLeast` begins at
    // the last such byte up to three before it, or at `atLeast` itself.
    std::size_t start = atLeast;
    while (start + 3 > atLeast && start > 0 && (p[start] & 0xC0) == 0x80) --start;
    if (start == atLeast || (p[start] & 0xC0) == 0x80) return atLeast;
    const std::size_t length = SequenceAt(p, start, size);
    return start + length > atLeast ? start + length : atLeast;
  }
  // Code page 932's trail bytes are lead bytes too, and UTF-16's units pair:
  // only a walk from the front knows where characters begin.
  std::size_t end = 0;
  while (end < atLeast) end += CharacterAt(encoding, p, end, size);
  return end;
}

std::optional<Bytes> ExactForm(std::string_view text, TextEncoding from, TextEncoding to,
                               TextConverter& converter) {
  Bytes form, back;
  if (!converter.Convert(text, from, to, form) || !converter.Convert(form, to, from, back) ||
      back != text) {
    return std::nullopt;
  }
  return form;
}

}  // namespace lodwen
