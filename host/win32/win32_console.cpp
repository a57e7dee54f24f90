#include "host/win32/win32_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "app/command_line.h"
#include "host/win32/win32_files.h"

namespace lodwen {

std::vector<std::string> Win32CommandLine() {
  return SplitCommandLine(GetCommandLineA(), IsAnsiLeadByte);
}

void UseBinaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD got = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  full.resize(got);
  return full;
}

}  // namespace lodwen
