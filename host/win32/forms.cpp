#include "host/win32/forms.h"

#include <stdexcept>
#include <string>

namespace lodwen::win32 {

Form::~Form() {
  if (window_ != nullptr && IsWindow(window_)) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);  // no messages to a form that is gone
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

void Form::Create(const FormLayout& form, std::span<const ControlLayout> controls) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Form::Procedure;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconA(instance_, "MAINICON");
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageA(instance_, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = form.className;
  if (RegisterClassExA(&windowClass) == 0) throw std::runtime_error("RegisterClassExA failed");

  RECT frame{0, 0, form.clientWidth, form.clientHeight};
  AdjustWindowRectEx(&frame, form.style, FALSE, form.exStyle);
  const std::string caption(form.caption);
  window_ = CreateWindowExA(form.exStyle, form.className, caption.c_str(), form.style, form.left,
                            form.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                            nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("CreateWindowExA failed");

  // The frame the system really draws may differ from the estimate; the
  // client area is what must come out right.
  RECT client{};
  GetClientRect(window_, &client);
  const int dx = form.clientWidth - (client.right - client.left);
  const int dy = form.clientHeight - (client.bottom - client.top);
  if (dx != 0 || dy != 0) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + dx,
                 outer.bottom - outer.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const std::string fontName(form.fontName);
  font_ = CreateFontA(-form.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, form.fontCharset,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, fontName.c_str());
  if (font_ != nullptr) SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  // Children are added at the bottom of the order, so creation order is the
  // order in which Tab visits them.
  for (const ControlLayout& layout : controls) {
    const std::string text(layout.caption);
    const HWND control = CreateWindowExA(
        layout.exStyle, layout.className, text.c_str(), WS_CHILD | WS_VISIBLE | layout.style,
        layout.left, layout.top, layout.width, layout.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance_, nullptr);
    if (control == nullptr) throw std::runtime_error("CreateWindowExA failed for a control");
    if (font_ != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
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
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* form = static_cast<Form*>(create->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);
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
    case WM_DESTROY:
      // Closing the window ends the program; nothing is saved.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

void RunMessageLoop(HWND mainWindow) {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsWindow(mainWindow) && IsDialogMessageA(mainWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace lodwen::win32
