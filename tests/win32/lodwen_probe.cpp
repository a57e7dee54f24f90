// lodwen-probe: looks at windows and the clipboard of a Wine (or Windows)
// session through the Win32 API, for the end-to-end tests. Texts go in and
// come out as hexadecimal bytes of code page 932, so the shell compares
// them with what iconv makes of the expected Japanese, independently of the
// program under test and of the system's own code page: windows' texts are
// read and set through the wide calls and converted with 932 named (strictly:
// a character 932 lacks comes out as "?", never as a best fit).
//
//   acp                      the system's ANSI and OEM code pages
//   atext HWND ID            a child's text through the ANSI WM_GETTEXT: what
//                            GetWindowTextA gives in this system's code page
//   wsettext HWND ID UHEX    sets a child's text given as UTF-16LE bytes
//
//   clip                     CF_TEXT bytes to stdout (exit 3 when none)
//   uclip                    CF_UNICODETEXT as UTF-16LE bytes, without its
//                            terminator, to stdout (exit 3 when none)
//   locale                   CF_LOCALE as "locale=XXXX" in hexadecimal
//                            (exit 3 when none)
//   setclip FILE             the file's bytes become the CF_TEXT text
//   holdclip MS              opens the clipboard, says "held", keeps it MS ms
//   holdfile PATH MS         opens PATH for writing, says "held", keeps it MS ms
//   find CAPTIONHEX [MS]     waits up to MS ms for a visible top-level window
//                            with that caption; prints its handle (exit 1: none)
//   gone HWND [MS]           waits until the window no longer exists
//   count CAPTIONHEX         how many visible top-level windows have the caption
//   info HWND                the window and its children, one line each
//   tabs HWND                the controls that Tab visits, from the first on
//   label HWND ID            what names a child for a screen reader: the window
//                            just before it in the window order (class and
//                            text as hex), and the name MSAA gives it ("none"
//                            when it gives none)
//   settext HWND ID HEX      sets a child's text
//   click HWND ID            presses a child button (posted: a modal box it
//                            opens does not block us)
//   close HWND               asks the window to close, as its close box does
//   idle                     a hidden message-only window that runs forever
//   run MS CMDLINEHEX        starts a process with exactly this command line,
//                            waits up to MS ms for it, prints "exit=N"
//                            (killed and exit 124 when it outlives MS)
//   runw MS CMDLINEHEX       the same with a command line given as UTF-16LE
//                            bytes, started by CreateProcessW
//   wtext HWND ID            a child's text as UTF-16LE bytes, read through
//                            the Unicode WM_GETTEXT
//   fonts HWND               each child's font (class, height, charset, face
//                            as hex), read inside the window's own process by
//                            lodwen-probe-hook.dll
//   process HWND             the file the window's process has its common
//                            controls from ("none": not loaded), read by
//                            lodwen-probe-hook.dll
//   dpi HWND FROM TO         plays the window's move from a monitor of FROM
//                            DPI to one of TO DPI, as Windows tells it, from
//                            inside its process (lodwen-probe-hook.dll);
//                            prints the suggested size
//   resources EXE            the icon group "MAINICON" (count, size, colours,
//                            bits per pixel), and the version's product name
//                            and product version (its first language's)
//   manifest EXE             the bytes of the application manifest (resource
//                            RT_MANIFEST 1) to stdout (exit 3 when none)
//   shortcut LNK             a shortcut's target, arguments, working folder and
//                            icon, read through IShellLink (texts as hex)
//   wshortcut LNKHEX         the same for a shortcut named by UTF-16LE bytes,
//                            read through IShellLinkW (texts as UTF-16LE hex),
//                            for paths the ANSI code page cannot spell; the
//                            target is the path of its item ID list
//   pixel X Y                the screen pixel's colour and COLOR_BTNFACE's
//
// The probe is DPI-aware, so that on a scaled display it reads the sizes the
// program really has rather than the system's scaled-down view of them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <oleacc.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return out;
}

constexpr UINT kCp932 = 932;

std::string ToCp932(const wchar_t* wide, std::size_t size) {
  if (size == 0) return std::string();
  const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(size),
                                    nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(size), bytes.data(), n,
                      nullptr, nullptr);
  return bytes;
}

std::wstring FromCp932(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(kCp932, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(kCp932, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string Text(HWND window) {
  wchar_t buffer[4096] = {};
  const int got = GetWindowTextW(window, buffer, 4096);
  return ToCp932(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
}

// GetWindowText does not read another process's controls; WM_GETTEXT does.
std::string ControlText(HWND window) {
  wchar_t buffer[4096] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                      2000, &got);
  return ToCp932(buffer, wcsnlen(buffer, 4096));
}

// The ANSI WM_GETTEXT, converted by the system in its own code page.
std::string AnsiControlText(HWND window) {
  char buffer[4096] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 2000, &got);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string ClassOf(HWND window) {
  char buffer[256] = {};
  GetClassNameA(window, buffer, sizeof buffer);
  return buffer;
}

HWND ParseHandle(const char* text) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(text, nullptr, 10)));
}

struct Search {
  std::string caption;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (IsWindowVisible(window) && Text(window) == search->caption) search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> FindWindows(const std::string& caption) {
  Search search{caption, {}};
  EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int Info(HWND window) {
  if (!IsWindow(window)) return 1;
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  std::printf(
      "window class=%s text=%s left=%ld top=%ld width=%ld height=%ld client=%ldx%ld "
      "clientorigin=%ld,%ld style=%08lx exstyle=%08lx visible=%d enabled=%d screen=%dx%d\n",
      ClassOf(window).c_str(), Hex(Text(window)).c_str(), outer.left, outer.top,
      outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom, origin.x,
      origin.y, static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_STYLE)),
      static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_EXSTYLE)),
      IsWindowVisible(window) ? 1 : 0, IsWindowEnabled(window) ? 1 : 0, screenWidth, screenHeight);
  int index = 0;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT), ++index) {
    RECT box{};
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
    DWORD_PTR limit = 0;
    if (ClassOf(child) == "Edit") {
      SendMessageTimeoutA(child, EM_GETLIMITTEXT, 0, 0, SMTO_ABORTIFHUNG, 2000, &limit);
    }
    // A message box keeps its icon control even without an icon; what it
    // shows is what STM_GETICON holds.
    DWORD_PTR icon = 0;
    if (ClassOf(child) == "Static") {
      SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
    }
    DWORD_PTR check = 0;
    if (ClassOf(child) == "Button") {
      SendMessageTimeoutA(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
    }
    std::printf(
        "child index=%d class=%s id=%d text=%s left=%ld top=%ld width=%ld height=%ld style=%08lx "
        "exstyle=%08lx visible=%d limit=%lu check=%lu icon=%d\n",
        index, ClassOf(child).c_str(), GetDlgCtrlID(child), Hex(ControlText(child)).c_str(),
        box.left, box.top, box.right - box.left, box.bottom - box.top,
        static_cast<unsigned long>(GetWindowLongPtrA(child, GWL_STYLE)),
        static_cast<unsigned long>(GetWindowLongPtrA(child, GWL_EXSTYLE)),
        IsWindowVisible(child) ? 1 : 0, static_cast<unsigned long>(limit),
        static_cast<unsigned long>(check), icon != 0 ? 1 : 0);
  }
  return 0;
}

int Tabs(HWND window) {
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  HWND at = first;
  for (int guard = 0; at != nullptr && guard < 64; ++guard) {
    std::printf("%d\n", GetDlgCtrlID(at));
    at = GetNextDlgTabItem(window, at, FALSE);
    if (at == first) break;
  }
  return 0;
}

int Label(HWND window, int id) {
  const HWND control = GetDlgItem(window, id);
  if (control == nullptr) return 1;
  const HWND previous = GetWindow(control, GW_HWNDPREV);
  std::printf("previous class=%s text=%s\n", previous ? ClassOf(previous).c_str() : "none",
              previous ? Hex(ControlText(previous)).c_str() : "");
  if (FAILED(CoInitialize(nullptr))) return 1;
  std::string name = "none";
  IAccessible* accessible = nullptr;
  if (SUCCEEDED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                           IID_IAccessible,
                                           reinterpret_cast<void**>(&accessible)))) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (accessible->get_accName(self, &text) == S_OK && text != nullptr) {
      const int wide = static_cast<int>(SysStringLen(text));
      name = Hex(ToCp932(text, static_cast<std::size_t>(wide)));
      SysFreeString(text);
    }
    accessible->Release();
  }
  CoUninitialize();
  std::printf("name=%s\n", name.c_str());
  return 0;
}

HWND Child(HWND window, int id) {
  return GetDlgItem(window, id);
}

int ReadClipboard() {
  for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); ++attempt) Sleep(50);
  const HANDLE data = GetClipboardData(CF_TEXT);
  if (data == nullptr) {
    CloseClipboard();
    return 3;
  }
  const char* bytes = static_cast<const char*>(GlobalLock(data));
  const std::size_t size = GlobalSize(data);
  std::string text(bytes, strnlen(bytes, size));
  GlobalUnlock(data);
  CloseClipboard();
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// The clipboard's data in `format` up to its terminator of `unit` bytes.
int ReadClipboardFormat(UINT format, std::size_t unit) {
  for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); ++attempt) Sleep(50);
  const HANDLE data = GetClipboardData(format);
  if (data == nullptr) {
    CloseClipboard();
    return 3;
  }
  const char* bytes = static_cast<const char*>(GlobalLock(data));
  const std::size_t size = GlobalSize(data);
  std::size_t length = 0;
  while (length + unit <= size && std::memcmp(bytes + length, "\0\0", unit) != 0) length += unit;
  std::string text(bytes, length);
  GlobalUnlock(data);
  CloseClipboard();
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int ReadLocale() {
  for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); ++attempt) Sleep(50);
  const HANDLE data = GetClipboardData(CF_LOCALE);
  if (data == nullptr) {
    CloseClipboard();
    return 3;
  }
  LCID locale = 0;
  std::memcpy(&locale, GlobalLock(data), sizeof locale);
  GlobalUnlock(data);
  CloseClipboard();
  std::printf("locale=%04lx\n", static_cast<unsigned long>(locale));
  return 0;
}

int SetClipboard(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 1;
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  std::fclose(file);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  char* bytes = static_cast<char*>(GlobalLock(block));
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) return 1;
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  return placed ? 0 : 1;
}

void SayHeld() {
  std::puts("held");
  std::fflush(stdout);
}

int Idle() {
  const HWND window = CreateWindowExA(0, "STATIC", "lodwen-probe idle", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) return 1;
  SayHeld();
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

int Wait(DWORD millis, PROCESS_INFORMATION& process);

// The command line in code page 932, started through CreateProcessW so that
// the program gets the same line on every system.
int Run(DWORD millis, const std::string& commandLine) {
  std::wstring line = FromCp932(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("start failed %lu\n", GetLastError());
    return 1;
  }
  return Wait(millis, process);
}

std::wstring Units(const std::string& utf16le) {
  std::wstring wide;
  for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    wide += static_cast<wchar_t>(static_cast<unsigned char>(utf16le[i]) |
                                 (static_cast<unsigned char>(utf16le[i + 1]) << 8));
  }
  return wide;
}

int RunWide(DWORD millis, const std::string& utf16le) {
  std::wstring line = Units(utf16le);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("start failed %lu\n", GetLastError());
    return 1;
  }
  return Wait(millis, process);
}

int WideText(HWND window, int id) {
  const HWND child = GetDlgItem(window, id);
  if (child == nullptr) return 1;
  wchar_t buffer[4096] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(child, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                      2000, &got);
  std::string bytes;
  for (std::size_t i = 0; i < 4096 && buffer[i] != 0; ++i) {
    bytes += static_cast<char>(buffer[i] & 0xFF);
    bytes += static_cast<char>((buffer[i] >> 8) & 0xFF);
  }
  std::printf("%s\n", Hex(bytes).c_str());
  return 0;
}

int Wait(DWORD millis, PROCESS_INFORMATION& process) {
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, millis) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 124);
    WaitForSingleObject(process.hProcess, 5000);
    std::puts("exit=timeout");
    return 124;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  std::printf("exit=%lu\n", code);
  return 0;
}

int Pixel(int x, int y) {
  const HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  std::printf("pixel=%06lx btnface=%06lx\n", static_cast<unsigned long>(colour),
              static_cast<unsigned long>(GetSysColor(COLOR_BTNFACE)));
  return 0;
}

// Runs one of lodwen-probe-hook.dll's errands on the window's own thread
// and prints its answer.
int AskHook(HWND window, const char* messageName, WPARAM wParam, LPARAM lParam) {
  constexpr DWORD kSize = 1 << 16;
  const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize,
                                            "LodwenProbeFontsBlock");
  if (mapping == nullptr) return 1;
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSize));
  const HMODULE hook = LoadLibraryA("lodwen-probe-hook.dll");
  const auto procedure =
      hook != nullptr
          ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hook, "ProbeHook")))
          : nullptr;
  if (view == nullptr || procedure == nullptr) return 1;
  view[0] = '\0';
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  const HHOOK installed = SetWindowsHookExA(WH_CALLWNDPROC, procedure, hook, thread);
  if (installed == nullptr) return 1;
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, RegisterWindowMessageA(messageName), wParam, lParam, SMTO_ABORTIFHUNG,
                      5000, &result);
  UnhookWindowsHookEx(installed);
  const bool answered = view[0] != '\0';
  std::fputs(view, stdout);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return answered ? 0 : 1;
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colourCount, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

int Resources(const char* path) {
  const HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 1;
  const HRSRC found = FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  if (found == nullptr) {
    std::puts("icon=none");
  } else {
    const auto* group = static_cast<const IconGroup*>(LockResource(LoadResource(module, found)));
    for (WORD i = 0; i < group->count; ++i) {
      const IconGroupEntry& entry = group->entries[i];
      // A width or height byte of 0 means 256; a colour count of 0 means 256 or more.
      std::printf("icon=%dx%d colours=%d bits=%d\n", entry.width != 0 ? entry.width : 256,
                  entry.height != 0 ? entry.height : 256, entry.colourCount, entry.bitCount);
    }
  }
  FreeLibrary(module);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  std::vector<char> info(size != 0 ? size : 1);
  const bool haveInfo = size != 0 && GetFileVersionInfoA(path, 0, size, info.data());
  // The strings of the first language the version resource lists.
  char block[32] = "041104B0";
  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  UINT translationBytes = 0;
  if (haveInfo &&
      VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &translationBytes) &&
      translationBytes >= sizeof(Translation)) {
    std::snprintf(block, sizeof block, "%04X%04X", translations->language, translations->codePage);
  }
  const std::pair<const char*, const char*> keys[] = {{"product", "ProductName"},
                                                      {"version", "ProductVersion"}};
  for (const auto& [label, key] : keys) {
    const std::string query = std::string("\\StringFileInfo\\") + block + "\\" + key;
    char* value = nullptr;
    UINT length = 0;
    const bool known = haveInfo && VerQueryValueA(info.data(), query.c_str(),
                                                  reinterpret_cast<void**>(&value), &length);
    std::printf("%s=%s\n", label, known ? value : "none");
  }
  return 0;
}

int Manifest(const char* path) {
  const HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 1;
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (found == nullptr) {
    FreeLibrary(module);
    return 3;
  }
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(bytes, 1, SizeofResource(module, found), stdout);
  FreeLibrary(module);
  return 0;
}

int Shortcut(const char* path) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  int status = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
    if (SUCCEEDED(file->Load(wide, STGM_READ))) {
      char target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {};
      int iconIndex = 0;
      // The path as stored, not looked up again.
      link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
      link->GetArguments(arguments, sizeof arguments);
      link->GetWorkingDirectory(folder, MAX_PATH);
      link->GetIconLocation(icon, MAX_PATH, &iconIndex);
      std::printf("target=%s\nargs=%s\nfolder=%s\nicon=%s,%d\n", Hex(target).c_str(),
                  Hex(arguments).c_str(), Hex(folder).c_str(), Hex(icon).c_str(), iconIndex);
      status = 0;
    }
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return status;
}

std::string WideBytes(const wchar_t* text) {
  std::string bytes;
  for (; *text != 0; ++text) {
    bytes += static_cast<char>(*text & 0xFF);
    bytes += static_cast<char>((*text >> 8) & 0xFF);
  }
  return bytes;
}

int ShortcutWide(const std::wstring& path) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int status = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
    wchar_t target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {};
    int iconIndex = 0;
    // The target the shell starts, from the item ID list, whose names are
    // UTF-16; Wine stores the ANSI path field as the code page's best fit.
    PIDLIST_ABSOLUTE items = nullptr;
    if (FAILED(link->GetIDList(&items)) || items == nullptr ||
        !SHGetPathFromIDListW(items, target)) {
      link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    }
    CoTaskMemFree(items);
    link->GetArguments(arguments, 1024);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &iconIndex);
    std::printf("target=%s\nargs=%s\nfolder=%s\nicon=%s,%d\n", Hex(WideBytes(target)).c_str(),
                Hex(WideBytes(arguments)).c_str(), Hex(WideBytes(folder)).c_str(),
                Hex(WideBytes(icon)).c_str(), iconIndex);
    status = 0;
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return status;
}

void BecomeDpiAware() {
  const HMODULE user32 = GetModuleHandleA("user32.dll");
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const auto setContext = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) {
    return;
  }
  SetProcessDPIAware();
}

// Whether WINDOW is its thread's active window, and the id of the control
// that holds the keyboard focus there (0 when none does).
int Focus(HWND window) {
  if (!IsWindow(window)) return 1;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return 1;
  std::printf("active=%d foreground=%d focus=%d\n", info.hwndActive == window ? 1 : 0,
              GetForegroundWindow() == window ? 1 : 0,
              info.hwndFocus != nullptr ? GetDlgCtrlID(info.hwndFocus) : 0);
  return 0;
}

// Watches for MILLIS whether a top-level window of CLASS shows, even for a
// moment; says "seen" or "unseen".
int WatchClass(const char* windowClass, DWORD millis) {
  SayHeld();  // the watch has begun
  const DWORD deadline = GetTickCount() + millis;
  while (static_cast<LONG>(GetTickCount() - deadline) < 0) {
    if (FindWindowA(windowClass, nullptr) != nullptr) {
      std::printf("seen\n");
      return 0;
    }
    Sleep(10);
  }
  std::printf("unseen\n");
  return 0;
}

DWORD Millis(int argc, char** argv, int index, DWORD fallback) {
  return index < argc ? static_cast<DWORD>(std::strtoul(argv[index], nullptr, 10)) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  BecomeDpiAware();
  const std::string command = argv[1];
  if (command == "acp") {
    std::printf("acp=%u oemcp=%u\n", GetACP(), GetOEMCP());
    return 0;
  }
  if (command == "atext" && argc == 4) {
    const HWND child = Child(ParseHandle(argv[2]), std::atoi(argv[3]));
    if (child == nullptr) return 1;
    std::printf("%s\n", Hex(AnsiControlText(child)).c_str());
    return 0;
  }
  if (command == "clip") return ReadClipboard();
  if (command == "uclip") return ReadClipboardFormat(CF_UNICODETEXT, 2);
  if (command == "locale") return ReadLocale();
  if (command == "setclip" && argc == 3) return SetClipboard(argv[2]);
  if (command == "idle") return Idle();
  if (command == "run" && argc == 4) return Run(Millis(argc, argv, 2, 0), Unhex(argv[3]));
  if (command == "runw" && argc == 4) return RunWide(Millis(argc, argv, 2, 0), Unhex(argv[3]));
  if (command == "wtext" && argc == 4) return WideText(ParseHandle(argv[2]), std::atoi(argv[3]));
  if (command == "pixel" && argc == 4) return Pixel(std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "holdclip" && argc == 3) {
    if (!OpenClipboard(nullptr)) return 1;
    SayHeld();
    Sleep(Millis(argc, argv, 2, 0));
    CloseClipboard();
    return 0;
  }
  if (command == "holdfile" && argc == 4) {
    const HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    SayHeld();
    Sleep(Millis(argc, argv, 3, 0));
    CloseHandle(file);
    return 0;
  }
  if ((command == "find" || command == "count") && argc >= 3) {
    const std::string caption = Unhex(argv[2]);
    if (command == "count") {
      std::printf("%zu\n", FindWindows(caption).size());
      return 0;
    }
    const DWORD deadline = GetTickCount() + Millis(argc, argv, 3, 10000);
    for (;;) {
      const std::vector<HWND> found = FindWindows(caption);
      if (!found.empty()) {
        std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(found.front())));
        return 0;
      }
      if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 1;
      Sleep(100);
    }
  }
  // A message box of that caption (a dialog of class #32770), where other
  // windows share the caption: the notice of one run beside the progress
  // window of another.
  if (command == "findbox" && argc >= 3) {
    const std::string caption = Unhex(argv[2]);
    const DWORD deadline = GetTickCount() + Millis(argc, argv, 3, 10000);
    for (;;) {
      for (const HWND window : FindWindows(caption)) {
        if (ClassOf(window) != "#32770") continue;
        std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
        return 0;
      }
      if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 1;
      Sleep(100);
    }
  }
  if (command == "gone" && argc >= 3) {
    const HWND window = ParseHandle(argv[2]);
    const DWORD deadline = GetTickCount() + Millis(argc, argv, 3, 10000);
    while (IsWindow(window)) {
      if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 1;
      Sleep(100);
    }
    return 0;
  }
  if (command == "resources" && argc == 3) return Resources(argv[2]);
  if (command == "manifest" && argc == 3) return Manifest(argv[2]);
  if (command == "shortcut" && argc == 3) return Shortcut(argv[2]);
  if (command == "wshortcut" && argc == 3) return ShortcutWide(Units(Unhex(argv[2])));
  if (command == "fonts" && argc == 3)
    return AskHook(ParseHandle(argv[2]), "LodwenProbeFonts", 0, 0);
  if (command == "process" && argc == 3) {
    return AskHook(ParseHandle(argv[2]), "LodwenProbeProcess", 0, 0);
  }
  if (command == "dpi" && argc == 5) {
    return AskHook(ParseHandle(argv[2]), "LodwenProbeDpi", std::strtoul(argv[4], nullptr, 10),
                   std::strtol(argv[3], nullptr, 10));
  }
  if (command == "info" && argc == 3) return Info(ParseHandle(argv[2]));
  if (command == "focus" && argc == 3) return Focus(ParseHandle(argv[2]));
  if (command == "watchclass" && argc == 4) return WatchClass(argv[2], Millis(argc, argv, 3, 0));
  if (command == "tabs" && argc == 3) return Tabs(ParseHandle(argv[2]));
  if (command == "label" && argc == 4) return Label(ParseHandle(argv[2]), std::atoi(argv[3]));
  if ((command == "settext" || command == "wsettext") && argc == 5) {
    const HWND child = Child(ParseHandle(argv[2]), std::atoi(argv[3]));
    if (child == nullptr) return 1;
    const std::wstring text =
        command == "settext" ? FromCp932(Unhex(argv[4])) : Units(Unhex(argv[4]));
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                               SMTO_ABORTIFHUNG, 2000, &result) != 0 &&
                   result != 0
               ? 0
               : 1;
  }
  if (command == "click" && argc == 4) {
    const HWND child = Child(ParseHandle(argv[2]), std::atoi(argv[3]));
    if (child == nullptr) return 1;
    return PostMessageA(child, BM_CLICK, 0, 0) ? 0 : 1;
  }
  if (command == "close" && argc == 3) {
    return PostMessageA(ParseHandle(argv[2]), WM_CLOSE, 0, 0) ? 0 : 1;
  }
  return 2;
}
