#include "host/win32/win32_unicode.h"

#include <cstring>
#include <string>
#include <utility>

#include "encoding/units.h"

namespace lodwen {
namespace {

constexpr UINT kCp932 = 932;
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
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) == n;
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
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  BOOL* defaulted = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, nullptr, defaulted);
  if (n <= 0 || usedDefault) return false;
  const std::size_t before = out.size();
  out.resize(before + static_cast<std::size_t>(n));
  if (WideCharToMultiByte(page, flags, wide.data(), size, out.data() + before, n, nullptr,
                          defaulted) != n ||
      usedDefault) {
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

UnicodeClipboardData::UnicodeClipboardData(std::string_view utf16le) {
  text_ = GlobalAlloc(GMEM_MOVEABLE, utf16le.size() + 2);
  locale_ = GlobalAlloc(GMEM_MOVEABLE, sizeof(LCID));
  void* text = text_ != nullptr ? GlobalLock(text_) : nullptr;
  void* locale = locale_ != nullptr ? GlobalLock(locale_) : nullptr;
  if (text != nullptr && locale != nullptr) {
    std::memcpy(text, utf16le.data(), utf16le.size());
    std::memset(static_cast<char*>(text) + utf16le.size(), 0, 2);
    const LCID japanese = kJapanese;
    std::memcpy(locale, &japanese, sizeof japanese);
  }
  if (text != nullptr) GlobalUnlock(text_);
  if (locale != nullptr) GlobalUnlock(locale_);
  if (text == nullptr || locale == nullptr) Free();
}

UnicodeClipboardData::~UnicodeClipboardData() {
  Free();
}

UnicodeClipboardData::UnicodeClipboardData(UnicodeClipboardData&& other) noexcept
    : text_(std::exchange(other.text_, nullptr)), locale_(std::exchange(other.locale_, nullptr)) {}

UnicodeClipboardData& UnicodeClipboardData::operator=(UnicodeClipboardData&& other) noexcept {
  if (this != &other) {
    Free();
    text_ = std::exchange(other.text_, nullptr);
    locale_ = std::exchange(other.locale_, nullptr);
  }
  return *this;
}

void UnicodeClipboardData::Place() {
  // A block the clipboard took is the system's; one it refused stays ours.
  if (text_ != nullptr && SetClipboardData(CF_UNICODETEXT, text_) != nullptr) text_ = nullptr;
  if (locale_ != nullptr && SetClipboardData(CF_LOCALE, locale_) != nullptr) locale_ = nullptr;
}

void UnicodeClipboardData::Free() {
  if (text_ != nullptr) GlobalFree(text_);
  if (locale_ != nullptr) GlobalFree(locale_);
  text_ = locale_ = nullptr;
}

}  // namespace lodwen
