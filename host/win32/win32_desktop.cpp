#include "host/win32/win32_desktop.h"

#include <cstring>
#include <utility>

#include "app/command_line.h"
#include "host/win32/win32_files.h"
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

// As GetModuleFileNameA gives it.
Bytes ExecutablePath() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (got == 0) return Bytes();
    if (got < size) return Bytes(buffer.data(), got);
    buffer.resize(buffer.size() * 2);  // cut short: a long path, try again
  }
}

std::vector<Bytes> Win32Environment::Arguments() {
  return CommandLineArguments(GetCommandLineA(), IsAnsiLeadByte);
}

Bytes Win32Environment::SettingsFilePath() {
  return SettingsPathBeside(ExecutablePath(), "\\:", IsAnsiLeadByte);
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
  MessageBoxA(owner_, message.c_str(), title_.c_str(), MB_OK);
}

void Win32Desktop::ShowErrorBox(const Bytes& message) {
  MessageBoxA(owner_, message.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void Win32Desktop::RequestEnd() {
  endRequested_ = true;
  PostQuitMessage(0);
}

}  // namespace lodwen
