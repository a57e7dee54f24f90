#include "host/win32/forms.h"

#include <stdexcept>
#include <string>

#include "host/win32/win32_names.h"

namespace lodwen::win32 {
namespace {

constexpr int kLayoutDpi = USER_DEFAULT_SCREEN_DPI;  // the layouts' unit: 96

// The DPI functions come with later versions of Windows than the program
// runs on (7 and up), so they are looked up when there: the executable
// imports nothing that Windows 7 lacks.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE User32() {
  return GetModuleHandleW(L"user32.dll");
}

// Only ever from the system folder: the program's own folder is the user's.
HMODULE Shcore() {
  static const HMODULE module =
      LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module;
}

// Windows 7: the one DPI of the whole session.
int SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kLayoutDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}

// Windows 8.1 on: the DPI of one monitor.
int MonitorDpi(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpiForMonitor = Lookup<GetDpiForMonitorFn>(Shcore(), "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (getDpiForMonitor != nullptr && monitor != nullptr &&
      SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y > 0) {
    return static_cast<int>(y);
  }
  return SystemDpi();
}

int DpiAtPoint(POINT point) {
  return MonitorDpi(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

// Windows 10 (1607) on: the DPI the window is laid out for.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = Lookup<GetDpiForWindowFn>(User32(), "GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
  }
  return MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

// The frame around a client area at `dpi`; before Windows 10 the system's
// own metrics, which are those of the session's DPI.
RECT FrameAround(RECT client, DWORD style, DWORD exStyle, int dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = Lookup<AdjustForDpiFn>(User32(), "AdjustWindowRectExForDpi");
  if (adjustForDpi == nullptr ||
      !adjustForDpi(&client, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
  }
  return client;
}

}  // namespace

Form::~Form() {
  if (window_ != nullptr && IsWindow(window_)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // no messages to a form that is gone
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

// Every text crosses to the system as UTF-16 made from code page 932: the
// ANSI calls would read the program's bytes in the system's code page.
void Form::Create(const FormLayout& form, std::span<const ControlLayout> controls) {
  const std::wstring className = FromCodePage(form.className);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Form::Procedure;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconW(instance_, L"MAINICON");
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = className.c_str();
  if (RegisterClassExW(&windowClass) == 0) throw std::runtime_error("RegisterClassExW failed");

  // Kept for laying the window out again at another DPI; the names are
  // needed only now.
  layout_ = form;
  layout_.className = nullptr;
  layout_.caption = {};

  // Sized for the monitor it will appear on; the position is in screen
  // pixels as it stands.
  dpi_ = DpiAtPoint({form.left, form.top});
  const SIZE size = WindowSizeFor(dpi_);
  const std::wstring caption = FromCodePage(Bytes(form.caption));
  window_ = CreateWindowExW(form.exStyle, className.c_str(), caption.c_str(), form.style, form.left,
                            form.top, size.cx, size.cy, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("CreateWindowExW failed");
  dpi_ = WindowDpi(window_);
  FitClientArea();
  ApplyFont(false);

  // Children are added at the bottom of the order, so creation order is the
  // order in which Tab visits them.
  for (const ControlLayout& layout : controls) {
    const std::wstring text = FromCodePage(Bytes(layout.caption));
    const HWND control = CreateWindowExW(
        layout.exStyle, FromCodePage(layout.className).c_str(), text.c_str(),
        WS_CHILD | WS_VISIBLE | layout.style, Scaled(layout.left), Scaled(layout.top),
        Scaled(layout.width), Scaled(layout.height), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance_, nullptr);
    if (control == nullptr) throw std::runtime_error("CreateWindowExW failed for a control");
    if (font_ != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    placed_.push_back({layout.id, layout.left, layout.top, layout.width, layout.height});
  }
}

int Form::Scaled(int value) const {
  return MulDiv(value, dpi_, kLayoutDpi);
}

SIZE Form::WindowSizeFor(int dpi) const {
  const RECT client{0, 0, MulDiv(layout_.clientWidth, dpi, kLayoutDpi),
                    MulDiv(layout_.clientHeight, dpi, kLayoutDpi)};
  const RECT frame = FrameAround(client, layout_.style, layout_.exStyle, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void Form::FitClientArea() {
  RECT client{};
  GetClientRect(window_, &client);
  const int dx = Scaled(layout_.clientWidth) - (client.right - client.left);
  const int dy = Scaled(layout_.clientHeight) - (client.bottom - client.top);
  if (dx == 0 && dy == 0) return;
  RECT outer{};
  GetWindowRect(window_, &outer);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::ApplyFont(bool redraw) {
  // A negative height asks for the character height, internal leading
  // excluded. The face name in UTF-16 and the Japanese character set, so that
  // a system without that face picks a Japanese one.
  const std::wstring fontName = FromCodePage(Bytes(layout_.fontName));
  const HFONT font =
      CreateFontW(-Scaled(layout_.fontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                  layout_.fontCharset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, fontName.c_str());
  if (font == nullptr) return;  // the controls keep the font they have
  const auto handle = reinterpret_cast<WPARAM>(font);
  SendMessageW(window_, WM_SETFONT, handle, FALSE);
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, handle, redraw ? TRUE : FALSE);
  }
  // Only once nothing uses it any more.
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
}

void Form::PlaceControls() {
  for (const Placed& control : placed_) {
    SetWindowPos(Control(control.id), nullptr, Scaled(control.left), Scaled(control.top),
                 Scaled(control.width), Scaled(control.height), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Form::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  FitClientArea();
  ApplyFont(true);
  PlaceControls();
  InvalidateRect(window_, nullptr, TRUE);
}

void Form::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  FocusFirstControl();
}

void Form::FocusFirstControl() {
  if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) SetFocus(first);
}

LRESULT CALLBACK Form::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* form = static_cast<Form*>(create->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    // Windows 10 1607, where only the first per-monitor awareness exists,
    // scales the caption and frame only when asked; later versions do it
    // on their own and ignore this.
    using EnableScalingFn = BOOL(WINAPI*)(HWND);
    static const auto enableScaling =
        Lookup<EnableScalingFn>(User32(), "EnableNonClientDpiScaling");
    if (enableScaling != nullptr) enableScaling(window);
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

LRESULT Form::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Menus and accelerators have no control; Enter and Esc arrive from the
      // dialog manager as IDOK and IDCANCEL, which no control of ours uses.
      if (lParam != 0) OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      // Keep the focused control across deactivation, as a dialog does.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (IsWindowVisible(window_)) {
        if (lastFocus_ != nullptr && IsWindow(lastFocus_)) {
          SetFocus(lastFocus_);
        } else {
          FocusFirstControl();
        }
      }
      return 0;
    case WM_GETDPISCALEDSIZE: {
      // The exact outer size for the new DPI, so that the rectangle
      // WM_DPICHANGED suggests already holds the scaled client area.
      *reinterpret_cast<SIZE*>(lParam) = WindowSizeFor(LOWORD(wParam));
      return TRUE;
    }
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DESTROY:
      // Closing the window ends the program; nothing is saved.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void RunMessageLoop(HWND mainWindow) {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsWindow(mainWindow) && IsDialogMessageW(mainWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace lodwen::win32
