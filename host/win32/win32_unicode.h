// Unicode on Windows: the host's text converter on the code-page functions,
// and the clipboard's blocks: the report's CF_TEXT bytes, its Unicode form,
// the locale that says which code page the bytes are in.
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

// A clipboard format's memory block, made before the clipboard is opened;
// freed with this unless the clipboard took it.
class ClipboardBlock {
 public:
  ClipboardBlock() = default;
  // `bytes` and `zeros` zero bytes after them; nothing when memory is short.
  ClipboardBlock(std::string_view bytes, std::size_t zeros);
  ~ClipboardBlock() { Free(); }
  ClipboardBlock(ClipboardBlock&& other) noexcept;
  ClipboardBlock& operator=(ClipboardBlock&& other) noexcept;

  bool empty() const { return block_ == nullptr; }
  // With the clipboard open and emptied: true when the clipboard took it.
  bool Place(UINT format);

 private:
  void Free();
  HGLOBAL block_ = nullptr;
};

// CF_LOCALE for the CF_TEXT beside it: Japanese, whose code page (932) the
// text is in, so that the system derives the Unicode form from the right
// code page on a machine whose own is another.
ClipboardBlock JapaneseLocale();

}  // namespace lodwen
