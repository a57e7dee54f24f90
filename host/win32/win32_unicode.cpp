#include "host/win32/win32_unicode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "encoding/decode.h"
#include "encoding/units.h"

namespace lodwen {
namespace {

constexpr UINT kCp932 = 932;
// Bytes of text handed to the code-page functions at a time.
constexpr std::size_t kPiece = std::size_t{1} << 28;
// Japanese (Japan), the locale whose code page CF_TEXT is in.
constexpr LCID kJapanese =
    MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT);

// UTF-16 code units, in the machine's order; false for an odd byte count.
bool Units(std::string_view bytes, bool bigEndian, std::wstring& wide) {
  if (bytes.size() % 2 != 0) return false;
  wide.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    wide[i] = static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return true;
}

// Surrogates only in pairs.
bool WellFormed(const std::wstring& wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t unit = wide[i];
    if (IsLowSurrogate(unit)) return false;
    if (IsHighSurrogate(unit)) {
      if (i + 1 == wide.size() || !IsLowSurrogate(wide[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

bool ToWide(std::string_view text, TextEncoding from, std::wstring& wide) {
  switch (from) {
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
      return Units(text, from == TextEncoding::kUtf16Be, wide) && WellFormed(wide);
    case TextEncoding::kUtf8:
    case TextEncoding::kCp932:
      break;
  }
  const UINT page = from == TextEncoding::kUtf8 ? CP_UTF8 : kCp932;
  // The functions count in int: a text of 2 GiB or more goes in pieces of
  // whole characters, each well inside that count and its wide result too.
  while (!text.empty()) {
    const std::size_t end = CharactersEnd(text, from, kPiece);
    const int size = static_cast<int>(end);
    const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    const std::size_t before = wide.size();
    wide.resize(before + static_cast<std::size_t>(n));
    if (MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data() + before,
                            n) != n) {
      return false;
    }
    text.remove_prefix(end);
  }
  return true;
}

bool FromWide(const std::wstring& wide, TextEncoding to, Bytes& out) {
  if (to == TextEncoding::kUtf16Le || to == TextEncoding::kUtf16Be) {
    for (const wchar_t unit : wide) {
      const auto high = static_cast<char>((unit >> 8) & 0xFF), low = static_cast<char>(unit & 0xFF);
      out += to == TextEncoding::kUtf16Le ? low : high;
      out += to == TextEncoding::kUtf16Le ? high : low;
    }
    return true;
  }
  const bool utf8 = to == TextEncoding::kUtf8;
  const UINT page = utf8 ? CP_UTF8 : kCp932;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const std::size_t before = out.size();
  // In pieces, as ToWide, never parting a surrogate pair; a piece's result
  // is at most three bytes a unit.
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t end = std::min(wide.size(), at + kPiece / 2);
    if (end < wide.size() && IsLowSurrogate(wide[end])) ++end;
    const int size = static_cast<int>(end - at);
    BOOL usedDefault = FALSE;
    BOOL* defaulted = utf8 ? nullptr : &usedDefault;
    const int n =
        WideCharToMultiByte(page, flags, wide.data() + at, size, nullptr, 0, nullptr, defaulted);
    const std::size_t had = out.size();
    if (n > 0 && !usedDefault) {
      out.resize(had + static_cast<std::size_t>(n));
      if (WideCharToMultiByte(page, flags, wide.data() + at, size, out.data() + had, n, nullptr,
                              defaulted) == n &&
          !usedDefault) {
        at = end;
        continue;
      }
    }
    out.resize(before);
    return false;
  }
  return true;
}

}  // namespace

bool Win32TextConverter::Convert(std::string_view text, TextEncoding from, TextEncoding to,
                                 Bytes& out) {
  if (text.empty()) return true;
  std::wstring wide;
  return ToWide(text, from, wide) && FromWide(wide, to, out);
}

ClipboardBlock::ClipboardBlock(std::string_view bytes, std::size_t zeros) {
  block_ = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + zeros);
  if (block_ == nullptr) return;
  void* at = GlobalLock(block_);
  if (at == nullptr) {
    Free();
    return;
  }
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  std::memset(static_cast<char*>(at) + bytes.size(), 0, zeros);
  GlobalUnlock(block_);
}

ClipboardBlock::ClipboardBlock(ClipboardBlock&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)) {}

ClipboardBlock& ClipboardBlock::operator=(ClipboardBlock&& other) noexcept {
  if (this != &other) {
    Free();
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

bool ClipboardBlock::Place(UINT format) {
  // A block the clipboard took is the system's; one it refused stays ours.
  if (block_ == nullptr || SetClipboardData(format, block_) == nullptr) return false;
  block_ = nullptr;
  return true;
}

void ClipboardBlock::Free() {
  if (block_ != nullptr) GlobalFree(block_);
  block_ = nullptr;
}

ClipboardBlock JapaneseLocale() {
  const LCID japanese = kJapanese;
  return ClipboardBlock(std::string_view(reinterpret_cast<const char*>(&japanese), sizeof japanese),
                        0);
}

}  // namespace lodwen
