// Linked into lodwen-clipboard-fault.exe, a test build of the program made
// from the very objects of lodwen.exe: the clipboard refuses the CF_TEXT
// block after the program has opened and emptied it, as it may when the
// system runs short of memory. The program reaches SetClipboardData through
// its import pointer; defining that pointer here keeps the linker from taking
// user32's, so every call comes to the function below.
#include <windows.h>

namespace {

HANDLE WINAPI RefusingSetClipboardData(UINT format, HANDLE data) {
  if (format == CF_TEXT) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Other formats go through as usual.
  using SetClipboardDataFn = HANDLE(WINAPI*)(UINT, HANDLE);
  const auto real = reinterpret_cast<SetClipboardDataFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetClipboardData")));
  return real != nullptr ? real(format, data) : nullptr;
}

}  // namespace

extern "C" {
// The name the compiler gives the import pointer of a dllimport function.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
void* __imp_SetClipboardData = reinterpret_cast<void*>(&RefusingSetClipboardData);
}
