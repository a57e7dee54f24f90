// Loaded by Windows into the process under test when the probe hooks one of
// its threads, for what can only be done inside that process:
// - a window's font is a handle that means something only there, so the font
//   of each control is read there and handed back through a named shared
//   memory block;
// - what the system made of the program's manifest: which common controls
//   it was given;
// - a move to a monitor of another DPI is played as Windows plays it: the
//   window is asked for its size at the new DPI (WM_GETDPISCALEDSIZE), then
//   told of the change with the rectangle suggested from that answer
//   (WM_DPICHANGED), whose pointer must be valid in its own process.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kMessageName = "LodwenProbeFonts";
constexpr const char* kDpiMessageName = "LodwenProbeDpi";
constexpr const char* kProcessMessageName = "LodwenProbeProcess";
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
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW info{};
  if (font == nullptr || GetObjectW(font, sizeof info, &info) == 0) return line + " none\n";
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %ld %d ", static_cast<long>(info.lfHeight),
                info.lfCharSet);
  // The face as code page 932 bytes on every system, as the probe gives texts.
  char face[LF_FACESIZE * 2] = {};
  const int size = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, info.lfFaceName,
                                       static_cast<int>(wcsnlen(info.lfFaceName, LF_FACESIZE)),
                                       face, sizeof face, nullptr, nullptr);
  return line + numbers + Hex(face, static_cast<std::size_t>(size > 0 ? size : 0)) + "\n";
}

void Answer(const std::string& text) {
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

void Describe(HWND window) {
  std::string text;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    text += FontLine(child);
  }
  Answer(text);
}

// Where the process's common controls come from: the Common Controls 6
// assembly (a WinSxS folder named ...common-controls..._6.0...) when its
// manifest asks for it; otherwise the program, which imports nothing from
// comctl32, has none loaded at all.
void DescribeProcess() {
  char path[MAX_PATH] = "none";
  if (const HMODULE comctl = GetModuleHandleA("comctl32.dll")) {
    GetModuleFileNameA(comctl, path, sizeof path);
  }
  Answer(std::string("comctl32=") + path + "\n");
}

// The window stays where it is; its size is the one it asks for, or, when
// it does not answer, its present size scaled as Windows would.
void MoveToDpi(HWND window, UINT from, UINT to) {
  RECT suggested{};
  GetWindowRect(window, &suggested);
  SIZE size{MulDiv(suggested.right - suggested.left, static_cast<int>(to), static_cast<int>(from)),
            MulDiv(suggested.bottom - suggested.top, static_cast<int>(to), static_cast<int>(from))};
  const bool asked = SendMessageA(window, WM_GETDPISCALEDSIZE, to, reinterpret_cast<LPARAM>(&size));
  suggested.right = suggested.left + size.cx;
  suggested.bottom = suggested.top + size.cy;
  SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
  char line[96];
  std::snprintf(line, sizeof line, "suggested=%ldx%ld asked=%d\n", size.cx, size.cy, asked ? 1 : 0);
  Answer(line);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT message = RegisterWindowMessageA(kMessageName);
  static const UINT dpiMessage = RegisterWindowMessageA(kDpiMessageName);
  static const UINT processMessage = RegisterWindowMessageA(kProcessMessageName);
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call->message == message) Describe(call->hwnd);
    if (call->message == processMessage) DescribeProcess();
    if (call->message == dpiMessage) {
      MoveToDpi(call->hwnd, static_cast<UINT>(call->lParam), static_cast<UINT>(call->wParam));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
