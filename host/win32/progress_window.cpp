#include "host/win32/progress_window.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <shobjidl.h>
// clang-format on

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "host/win32/win32_names.h"
#include "search/progress_policy.h"

namespace lodwen::win32 {
namespace {

constexpr int kProgressRange = 10000;

enum ControlId : int { kFileLabel = 101, kCountLabel, kBar };

// The progress bar's and the taskbar's libraries are loaded when a long run
// first needs them, from the system folder only (the program's own folder
// is the user's): the program imports nothing beyond the core system DLLs.
template <typename Function>
Function Lookup(const char* library, const char* name) {
  const HMODULE module = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Com {
  using Init = HRESULT(WINAPI*)(LPVOID, DWORD);
  using Create = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  using Uninit = void(WINAPI*)();
  Init init = Lookup<Init>("ole32.dll", "CoInitializeEx");
  Create create = Lookup<Create>("ole32.dll", "CoCreateInstance");
  Uninit uninit = Lookup<Uninit>("ole32.dll", "CoUninitialize");
  bool started = init != nullptr && create != nullptr && uninit != nullptr &&
                 SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED));
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (started) uninit();
  }
};

struct Window {
  SearchProgress* progress = nullptr;
  ULONGLONG stoppedAt = 0;
  HWND handle = nullptr;
  HFONT font = nullptr;
  ITaskbarList3* taskbar = nullptr;

  void Stop() {
    if (stoppedAt != 0) return;
    stoppedAt = GetTickCount64();
    progress->RequestStop();
    EnableWindow(GetDlgItem(handle, IDCANCEL), FALSE);
  }
};

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      // The button, Return (which the dialog manager reports as IDOK) and
      // Escape all stop the run.
      if (self != nullptr && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
        self->Stop();
        return 0;
      }
      break;
    case WM_CLOSE:
      if (self != nullptr) self->Stop();
      return 0;  // the run closes it once the search has ended
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterClassOnce(HINSTANCE instance) {
  WNDCLASSEXA type{};
  if (GetClassInfoExA(instance, kProgressClass, &type)) return;
  type.cbSize = sizeof type;
  type.lpfnWndProc = ProgressProc;
  type.hInstance = instance;
  type.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_APPSTARTING));
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  type.lpszClassName = kProgressClass;
  RegisterClassExA(&type);
}

void Create(Window& w, const Bytes& title, const Texts& texts, const Com& com) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (const auto init = Lookup<InitControls>("comctl32.dll", "InitCommonControlsEx")) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    init(&controls);
  }
  RegisterClassOnce(instance);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const auto s = [dpi](int value) { return MulDiv(value, dpi, 96); };
  RECT frame{0, 0, s(420), s(150)};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_APPWINDOW);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  w.handle = CreateWindowExA(WS_EX_APPWINDOW, kProgressClass, title.c_str(), style,
                             (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                             (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                             nullptr, instance, nullptr);
  if (w.handle == nullptr) return;
  SetWindowLongPtrA(w.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
  const auto add = [&](const char* type, const char* text, DWORD more, int id, int x, int y, int cx,
                       int cy) {
    HWND control = CreateWindowExA(
        0, type, text, WS_CHILD | WS_VISIBLE | more, s(x), s(y), s(cx), s(cy), w.handle,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (w.font != nullptr)
      SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
    return control;
  };
  w.font = CreateFontA(-s(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, std::string(texts.fontName).c_str());
  add("STATIC", "", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, kFileLabel, 12, 32, 396, 18);
  add("STATIC", "", SS_LEFT, kCountLabel, 12, 54, 396, 18);
  // The heading is made last of the texts, so that it comes just before the
  // bar in the window order: MSAA names a bar by the static text before it,
  // which is then the heading, not the changing count.
  add("STATIC", std::string(texts.searching).c_str(), SS_LEFT, -1, 12, 10, 396, 18);
  HWND bar = add(PROGRESS_CLASSA, "", 0, kBar, 12, 78, 396, 18);
  SendMessageA(bar, PBM_SETRANGE32, 0, kProgressRange);
  HWND button = add("BUTTON", std::string(texts.cancelCaption).c_str(),
                    BS_DEFPUSHBUTTON | WS_TABSTOP, IDCANCEL, 308, 110, 100, 28);
  ShowWindow(w.handle, SW_SHOW);
  SetForegroundWindow(w.handle);
  SetFocus(button);
  // A window of our own class reads as a plain client area; a reader is
  // told it is a dialog (dynamic annotation, where oleacc offers it).
  IAccPropServices* annotations = nullptr;
  if (com.started &&
      SUCCEEDED(com.create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IAccPropServices, reinterpret_cast<void**>(&annotations)))) {
    VARIANT role{};
    role.vt = VT_I4;
    role.lVal = ROLE_SYSTEM_DIALOG;
    annotations->SetHwndProp(w.handle, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             PROPID_ACC_ROLE, role);
    annotations->Release();
  }
  // The taskbar button shows the same progress, where the system has one.
  if (com.started &&
      SUCCEEDED(com.create(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                           reinterpret_cast<void**>(&w.taskbar)))) {
    if (FAILED(w.taskbar->HrInit())) {
      w.taskbar->Release();
      w.taskbar = nullptr;
    }
  }
}

void Update(Window& w, const Texts& texts) {
  if (w.handle == nullptr) return;
  const SearchProgress::Snapshot now = w.progress->Take();
  const auto set = [&](int id, const std::string& text) {
    char shown[1024] = {};
    GetDlgItemTextA(w.handle, id, shown, sizeof shown);
    if (text != shown) SetDlgItemTextA(w.handle, id, text.c_str());
  };
  // The name as the system spells it: a stand-in's own bytes mean nothing
  // to the user.
  const std::wstring file = WideName(now.file);
  wchar_t shownFile[1024] = {};
  GetDlgItemTextW(w.handle, kFileLabel, shownFile, 1024);
  if (file != shownFile) SetDlgItemTextW(w.handle, kFileLabel, file.c_str());
  set(kCountLabel, FilesDoneText(texts, now.filesDone, now.filesTotal));
  const double fraction = now.Fraction();
  HWND bar = GetDlgItem(w.handle, kBar);
  const bool known = fraction >= 0;
  const LONG_PTR style = GetWindowLongPtrA(bar, GWL_STYLE);
  if (known == ((style & PBS_MARQUEE) != 0)) {
    SetWindowLongPtrA(bar, GWL_STYLE, known ? style & ~PBS_MARQUEE : style | PBS_MARQUEE);
    SendMessageA(bar, PBM_SETMARQUEE, known ? FALSE : TRUE, 0);
  }
  const int value = known ? static_cast<int>(fraction * kProgressRange) : 0;
  if (known) SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  if (w.taskbar != nullptr) {
    if (known) {
      w.taskbar->SetProgressValue(w.handle, static_cast<ULONGLONG>(value), kProgressRange);
    } else {
      w.taskbar->SetProgressState(w.handle, TBPF_INDETERMINATE);
    }
  }
}

void Destroy(Window& w) {
  if (w.taskbar != nullptr) {
    w.taskbar->SetProgressState(w.handle, TBPF_NOPROGRESS);
    w.taskbar->Release();
  }
  if (w.handle != nullptr) DestroyWindow(w.handle);
  if (w.font != nullptr) DeleteObject(w.font);
}

}  // namespace

void RunSearchWithProgress(const Bytes& title, const Texts& texts, SearchProgress& progress,
                           const std::function<void()>& search) {
  const HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (ended == nullptr) {
    search();  // no way to wait for a thread: the run goes on as ever, shown by nothing
    return;
  }
  const Com com;
  std::exception_ptr failure;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        search();
      } catch (...) {
        failure = std::current_exception();
      }
      SetEvent(ended);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the run goes on here, as it did before it could
    // be shown.
    CloseHandle(ended);
    search();
    return;
  }
  Window w;
  w.progress = &progress;
  const auto dispatchQueued = [&w] {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop after this
        break;
      }
      if (w.handle != nullptr && IsDialogMessageA(w.handle, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  };
  const ULONGLONG start = GetTickCount64();
  bool created = false;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &ended, FALSE, kProgressUpdateMs, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    dispatchQueued();
    const ULONGLONG now = GetTickCount64();
    if (!created && now - start >= kProgressShowAfterMs) {
      created = true;
      Create(w, title, texts, com);
    }
    Update(w, texts);
    if (w.stoppedAt != 0 && now - w.stoppedAt >= kProgressStopGraceMs)
      ExitProcess(kStoppedExitStatus);
  }
  // The search's end wins the wait over input queued with it; an Escape or
  // a click among that input came before the clipboard is touched, so it
  // may still stop the run (the run control looks once this returns).
  dispatchQueued();
  worker.join();
  CloseHandle(ended);
  Destroy(w);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace lodwen::win32
