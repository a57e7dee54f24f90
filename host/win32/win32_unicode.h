// Unicode on Windows: the host's text converter on the code-page functions,
// and the clipboard's Unicode form of the report beside its CF_TEXT bytes.
#pragma once

#include <windows.h>

#include "core/host.h"

namespace lodwen {

// MultiByteToWideChar and WideCharToMultiByte, strict: MB_ERR_INVALID_CHARS,
// WC_ERR_INVALID_CHARS, and no best-fit or default character for code page 932.
class Win32TextConverter final : public TextConverter {
 public:
  bool Convert(std::string_view text, TextEncoding from, TextEncoding to, Bytes& out) override;
};

// CF_UNICODETEXT and CF_LOCALE (Japanese, for the CF_TEXT beside them), in
// memory blocks made before the clipboard is opened; whatever the clipboard
// did not take is freed with this.
class UnicodeClipboardData {
 public:
  UnicodeClipboardData() = default;
  // `utf16le` without a terminator. Nothing to place when memory is short:
  // the text alone then goes to the clipboard, and Windows derives its
  // Unicode form from code page 932 as it always did.
  explicit UnicodeClipboardData(std::string_view utf16le);
  ~UnicodeClipboardData();
  UnicodeClipboardData(UnicodeClipboardData&& other) noexcept;
  UnicodeClipboardData& operator=(UnicodeClipboardData&& other) noexcept;

  // With the clipboard open and emptied, after CF_TEXT.
  void Place();

 private:
  void Free();
  HGLOBAL text_ = nullptr;
  HGLOBAL locale_ = nullptr;
};

}  // namespace lodwen
