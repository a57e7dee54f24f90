#include "host/win32/win32_desktop.h"

#include <cstring>
#include <utility>

#include "app/command_line.h"
#include "host/win32/progress_window.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_names.h"
#include "settings/settings_file.h"

namespace lodwen {
namespace {

// Other programs (clipboard viewers, managers, remote-desktop agents) open
// the clipboard for a moment all the time, so a busy clipboard is tried
// again for a short while before the user is told.
constexpr int kClipboardAttempts = 10;
constexpr DWORD kClipboardPauseMs = 50;

bool OpenClipboardPatiently(HWND owner) {
  for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
    if (attempt > 0) Sleep(kClipboardPauseMs);
    if (OpenClipboard(owner)) return true;
  }
  return false;
}

}  // namespace

namespace win32 {

std::wstring ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (got == 0) return std::wstring();
    if (got < size) return std::wstring(buffer.data(), got);
    buffer.resize(buffer.size() * 2);  // cut short: a long path, try again
  }
}

std::vector<Bytes> WideCommandLine() {
  // Split as UTF-16 by the program's own rule, each item then as its bytes:
  // a command line the code page spells splits into the very bytes that
  // GetCommandLineA's split gave, as no character of it outside ASCII has a
  // byte a space or a quote.
  std::vector<Bytes> items;
  for (const std::wstring& item : SplitCommandLineUnits(std::wstring_view(GetCommandLineW()),
                                                        [](unsigned) { return false; })) {
    items.push_back(NameBytes(item));
  }
  return items;
}

}  // namespace win32

// The "?" form where the code page cannot spell a character: only the file
// name's own characters make the title.
Bytes ExecutablePath() {
  return win32::Spelled(win32::ModulePath());
}

std::vector<Bytes> Win32Environment::Arguments() {
  auto items = win32::WideCommandLine();
  if (!items.empty()) items.erase(items.begin());
  return items;
}

Bytes Win32Environment::SettingsFilePath() {
  const std::wstring beside = win32::FromUtf8(SettingsPathBeside(
      win32::Utf8(win32::ModulePath()), "\\:", [](unsigned char) { return false; }));
  const Bytes bytes = win32::NameBytes(beside);
  if (!win32::IsStandIn(bytes)) return bytes;
  // The settings file's errors name its "?" form, and its store finds the
  // real one from there.
  const Bytes spelled = win32::SpelledName(bytes);
  win32::NoteSpelledName(spelled, beside);
  return spelled;
}

void Win32Desktop::PutClipboardText(ByteBuffer text) {
  // The blocks are made before the clipboard is opened, so a report too big
  // for memory leaves the clipboard as it was. The text's block is the
  // report's one copy: made at its exact size, after which the report goes.
  ClipboardBlock block(text.view(), 1);
  if (block.empty()) throw Error(Bytes(texts_.cannotOpenClipboard));
  text = ByteBuffer();
  // The locale goes with every CF_TEXT, the Unicode form or not; without
  // memory even for it, the text goes alone, read in the system's code page.
  ClipboardBlock locale = JapaneseLocale();
  if (!OpenClipboardPatiently(owner_)) throw Error(Bytes(texts_.cannotOpenClipboard));
  if (!EmptyClipboard()) {
    // Not ours to change after all; it still holds what it held.
    CloseClipboard();
    throw Error(Bytes(texts_.cannotOpenClipboard));
  }
  const bool placed = block.Place(CF_TEXT);
  if (placed) {
    unicode_.Place(CF_UNICODETEXT);
    locale.Place(CF_LOCALE);
  }
  CloseClipboard();
  if (!placed) {
    // The old contents are gone by now and cannot all be put back (other
    // formats, delayed renderings), so the error says what happened: the
    // report did not get there, not that the clipboard was left alone.
    throw Error(Bytes(texts_.cannotStoreClipboard));
  }
}

void Win32Desktop::PutClipboardTextAndUnicode(ByteBuffer text, ByteBuffer utf16le) {
  struct Drop {
    ClipboardBlock& block;
    ~Drop() { block = ClipboardBlock(); }
  } drop{unicode_};
  // Nothing to place when memory is short: the text alone then goes to the
  // clipboard, and Windows derives its Unicode form from code page 932 as
  // it always did.
  unicode_ = ClipboardBlock(utf16le.view(), 2);
  utf16le = ByteBuffer();
  PutClipboardText(std::move(text));
}

void Win32Desktop::ShowNotice(const Bytes& message) {
  // No icon, one "OK"; a message box is centred on the screen.
  ShowBox(message, MB_OK);
}

void Win32Desktop::ShowErrorBox(const Bytes& message) {
  ShowBox(message, MB_OK | MB_ICONERROR);
}

void Win32Desktop::ShowBox(const Bytes& message, UINT style) {
  // A message naming a file by its "?" form shows the real name instead.
  // Code page 932 made UTF-16 here: the ANSI box would read the bytes in
  // the system's code page.
  std::wstring wide;
  if (!win32::ExactMessage(message, wide)) wide = win32::FromCodePage(message);
  MessageBoxW(owner_, wide.c_str(), win32::FromCodePage(title_).c_str(), style);
}

void Win32Desktop::RequestEnd() {
  endRequested_ = true;
  PostQuitMessage(0);
}

void Win32Desktop::RunSearch(SearchProgress& progress, const std::function<void()>& search) {
  win32::RunSearchWithProgress(title_, texts_, progress, search);
}

void Win32Desktop::RequestEndStopped() {
  exitStatus_ = kStoppedExitStatus;
  RequestEnd();
}

}  // namespace lodwen
