#include "host/win32/win32_desktop.h"

#include <cstring>
#include <utility>

#include "app/command_line.h"
#include "host/win32/progress_window.h"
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
  // The block is made before the clipboard is opened, so a report too big
  // for memory leaves the clipboard as it was. It is the report's one copy:
  // made at its exact size, after which the report itself goes.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block == nullptr) throw Error(Bytes(texts_.cannotOpenClipboard));
  if (void* bytes = GlobalLock(block)) {
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    static_cast<char*>(bytes)[text.size()] = '\0';
    GlobalUnlock(block);
    text = ByteBuffer();
  } else {
    GlobalFree(block);
    throw Error(Bytes(texts_.cannotOpenClipboard));
  }
  if (!OpenClipboardPatiently(owner_)) {
    GlobalFree(block);
    throw Error(Bytes(texts_.cannotOpenClipboard));
  }
  if (!EmptyClipboard()) {
    // Not ours to change after all; it still holds what it held.
    CloseClipboard();
    GlobalFree(block);
    throw Error(Bytes(texts_.cannotOpenClipboard));
  }
  const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
  if (placed) unicode_.Place();
  CloseClipboard();
  if (!placed) {
    GlobalFree(block);  // still ours: the clipboard did not take it
    // The old contents are gone by now and cannot all be put back (other
    // formats, delayed renderings), so the error says what happened: the
    // report did not get there, not that the clipboard was left alone.
    throw Error(Bytes(texts_.cannotStoreClipboard));
  }
}

void Win32Desktop::PutClipboardTextAndUnicode(ByteBuffer text, ByteBuffer utf16le) {
  struct Drop {
    UnicodeClipboardData& data;
    ~Drop() { data = UnicodeClipboardData(); }
  } drop{unicode_};
  unicode_ = UnicodeClipboardData(utf16le.view());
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

void Win32Desktop::RunSearch(SearchProgress& progress, const std::function<void()>& search) {
  win32::RunSearchWithProgress(title_, texts_, progress, search);
}

void Win32Desktop::RequestEndStopped() {
  exitStatus_ = kStoppedExitStatus;
  RequestEnd();
}

}  // namespace lodwen
