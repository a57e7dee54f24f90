// System functions beyond kernel32, user32, gdi32 and msvcrt, looked up when
// first needed and only from the system folder (the program's own folder is
// the user's): a run that does not need them loads nothing more, and the
// executables import only those core DLLs.
#pragma once

#include <windows.h>

namespace lodwen::win32 {

template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace lodwen::win32
