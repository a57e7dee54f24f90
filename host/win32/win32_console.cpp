/*
 * Gives a Windows console tool the command-line items and binary output that lodwen.exe uses, and
 * makes a path absolute for the profile store. A result the code page cannot spell exactly is
 * returned as its "?" form, with the real name noted so that later lookups of that form find it.
 */
#include "host/win32/win32_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "app/command_line.h"
#include "host/win32/win32_desktop.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_names.h"

namespace lodwen {

std::vector<std::string> Win32CommandLine() {
  return win32::WideCommandLine();
}

void UseBinaryStandardOutput() {
  std::fflush(stdout);
  // The flush comes first, so bytes already buffered are written before the mode changes.
  _setmode(_fileno(stdout), _O_BINARY);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const std::wstring wide = win32::WideName(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  // A result as long as the first call's size means the path changed between the calls; the path
  // is then returned as given.
  if (got == 0 || got >= needed) return path;
  full.resize(got);
  const Bytes bytes = win32::NameBytes(full);
  if (!win32::IsStandIn(bytes)) return bytes;
  // Named by its "?" form, as the settings file beside the program is.
  const Bytes spelled = win32::SpelledName(bytes);
  win32::NoteSpelledName(spelled, full);
  return spelled;
}

}  // namespace lodwen
