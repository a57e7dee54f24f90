// The run control's user-facing operations and its start-up facts on the
// Win32 API, in the ANSI code page; names it cannot spell as stand-ins.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/host.h"
#include "core/texts.h"
#include "host/win32/win32_unicode.h"

namespace lodwen {

class Win32Environment final : public Environment {
 public:
  // From GetCommandLineW, split by the program's own rule, each item in the
  // code page or as a stand-in (win32_names.h).
  std::vector<Bytes> Arguments() override;
  // "lodwen.ini" beside the executable, wherever that is: a folder the code
  // page cannot spell gives the path's "?" form, which the profile store and
  // the message boxes know.
  Bytes SettingsFilePath() override;
};

class Win32Desktop final : public Desktop {
 public:
  Win32Desktop(const Texts& texts, Bytes title) : texts_(texts), title_(std::move(title)) {}

  // The application's window: it owns the clipboard while the text is put
  // there, and the notices and error boxes, which keep it disabled while up.
  void SetOwner(HWND owner) { owner_ = owner; }
  const Bytes& title() const { return title_; }
  bool EndRequested() const { return endRequested_; }

  void PutClipboardText(ByteBuffer text) override;
  // CF_TEXT as ever, and beside it CF_UNICODETEXT with CF_LOCALE.
  void PutClipboardTextAndUnicode(ByteBuffer text, ByteBuffer utf16le) override;
  void ShowNotice(const Bytes& message) override;
  void ShowErrorBox(const Bytes& message) override;
  void RequestEnd() override;
  void RequestEndStopped() override;
  void RunSearch(SearchProgress& progress, const std::function<void()>& search) override;
  // 0, or kStoppedExitStatus when the user stopped the run.
  int ExitStatus() const { return exitStatus_; }

 private:
  void ShowBox(const Bytes& message, UINT style);
  const Texts& texts_;
  Bytes title_;
  HWND owner_ = nullptr;
  bool endRequested_ = false;
  int exitStatus_ = 0;
  ClipboardBlock unicode_;  // CF_UNICODETEXT, placed with the next CF_TEXT, if any
};

namespace win32 {
// The running executable's path as the system spells it.
std::wstring ModulePath();
// Every item of GetCommandLineW, the program's own name first.
std::vector<Bytes> WideCommandLine();
}  // namespace win32

}  // namespace lodwen
