// The little that the program needs of a class library's forms: a top-level
// window laid out in client pixels, its child controls in one font and in
// creation (= tab) order, command events routed to the form, and the
// application's message loop.
//
// Layouts are written at 96 dots per inch. The window is laid out for the
// DPI of the monitor it is on, every size scaled by MulDiv(x, dpi, 96), and
// laid out again when it moves to a monitor of another DPI (the program
// declares itself per-monitor aware in its manifest, so Windows does not
// stretch it as a blurred bitmap).
#pragma once

#include <windows.h>

#include <span>
#include <string_view>
#include <vector>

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
  int left, top;  // of the whole window, in screen pixels (not scaled)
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
  // The dots per inch the window is laid out for now.
  int dpi() const { return dpi_; }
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
  int Scaled(int value) const;
  // The outer size that gives the layout's client area at `dpi`.
  SIZE WindowSizeFor(int dpi) const;
  // Makes the client area exactly the layout's, scaled: the frame the system
  // really draws may differ from its own estimate.
  void FitClientArea();
  // A new font for the current DPI, given to the window and every control.
  void ApplyFont(bool redraw);
  void PlaceControls();
  void OnDpiChanged(int dpi, const RECT& suggested);

  struct Placed {
    int id;
    int left, top, width, height;  // at 96 DPI
  };

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HWND lastFocus_ = nullptr;
  int dpi_ = 96;
  FormLayout layout_{};
  std::vector<Placed> placed_;
};

// Runs until the end request (WM_QUIT). Tab and Shift+Tab move between the
// main window's controls as in a dialog.
void RunMessageLoop(HWND mainWindow);

}  // namespace lodwen::win32
