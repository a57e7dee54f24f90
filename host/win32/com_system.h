// The system functions the verb needs beyond the core system DLLs (ole32 and
// advapi32), looked up when the verb is used and only from the
// system folder (the program's own folder is the user's): a run from the
// command line loads nothing more than before, and the executable still
// imports only kernel32, user32, gdi32 and msvcrt.
#pragma once

#include <windows.h>

namespace lodwen::com {

template <typename Function>
Function SystemFunction(const char* library, const char* name) {
  const HMODULE module = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace lodwen::com
