// Loaded by Windows into the process under test when the probe hooks one of
// its threads: a window's font is a handle that means something only inside
// its own process, so the font of each control is read there and handed back
// through a named shared memory block.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kMessageName = "LodwenProbeFonts";
constexpr const char* kMappingName = "LodwenProbeFontsBlock";
constexpr DWORD kMappingSize = 1 << 16;

std::string Hex(const char* bytes, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string FontLine(HWND window) {
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  std::string line = className;
  const auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
  LOGFONTA info{};
  if (font == nullptr || GetObjectA(font, sizeof info, &info) == 0) return line + " none\n";
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %ld %d ", static_cast<long>(info.lfHeight),
                info.lfCharSet);
  return line + numbers + Hex(info.lfFaceName, strnlen(info.lfFaceName, LF_FACESIZE)) + "\n";
}

void Describe(HWND window) {
  std::string text;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    text += FontLine(child);
  }
  const HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kMappingName);
  if (mapping == nullptr) return;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kMappingSize)) {
    const std::size_t size = text.size() < kMappingSize - 1 ? text.size() : kMappingSize - 1;
    std::memcpy(view, text.data(), size);
    static_cast<char*>(view)[size] = '\0';
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT message = RegisterWindowMessageA(kMessageName);
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call->message == message) Describe(call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
