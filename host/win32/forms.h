// The little that the program needs of a class library's forms: a top-level
// window laid out in client pixels, its child controls in one font and in
// creation (= tab) order, command events routed to the form, and the
// application's message loop.
#pragma once

#include <windows.h>

#include <span>
#include <string_view>

namespace lodwen::win32 {

// A child control as a form file would list it.
struct ControlLayout {
  const char* className;
  std::string_view caption;
  int left, top, width, height;
  DWORD style;  // besides WS_CHILD | WS_VISIBLE
  DWORD exStyle;
  int id;
};

struct FormLayout {
  const char* className;
  std::string_view caption;
  int left, top;  // of the whole window, on the screen
  int clientWidth, clientHeight;
  DWORD style;
  DWORD exStyle;
  std::string_view fontName;
  int fontHeight;  // character height in pixels, internal leading excluded
  BYTE fontCharset;
};

class Form {
 public:
  explicit Form(HINSTANCE instance) : instance_(instance) {}
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND handle() const { return window_; }
  HWND Control(int id) const { return GetDlgItem(window_, id); }
  // Shows the window for the first time and gives the first control the focus.
  void Show();

 protected:
  // Creates the window hidden, then its controls in the order given. Throws
  // std::runtime_error when the system refuses.
  void Create(const FormLayout& form, std::span<const ControlLayout> controls);
  virtual void OnCommand(int id, int notification) = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void FocusFirstControl();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HWND lastFocus_ = nullptr;
};

// Runs until the end request (WM_QUIT). Tab and Shift+Tab move between the
// main window's controls as in a dialog.
void RunMessageLoop(HWND mainWindow);

}  // namespace lodwen::win32
