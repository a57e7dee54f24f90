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

#include "host/win32/system_library.h"
#include "host/win32/win32_names.h"
#include "search/progress_policy.h"

namespace lodwen::win32 {
namespace {

constexpr int kProgressRange = 10000;

enum ControlId : int { kFileLabel = 101, kCountLabel, kBar };

// The progress bar's and the taskbar's libraries are loaded when a long run
// first needs them (SystemFunction).

struct Com {
  using Init = HRESULT(WINAPI*)(LPVOID, DWORD);
  using Create = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  using Uninit = void(WINAPI*)();
  Init init = SystemFunction<Init>(L"ole32.dll", "CoInitializeEx");
  Create create = SystemFunction<Create>(L"ole32.dll", "CoCreateInstance");
  Uninit uninit = SystemFunction<Uninit>(L"ole32.dll", "CoUninitialize");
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
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
  return DefWindowProcW(window, message, wParam, lParam);
}

// Texts cross as UTF-16 made from code page 932, whatever the system's
// code page.
const std::wstring& ProgressClass() {
  static const std::wstring name = FromCodePage(kProgressClass);
  return name;
}

void RegisterClassOnce(HINSTANCE instance) {
  WNDCLASSEXW type{};
  if (GetClassInfoExW(instance, ProgressClass().c_str(), &type)) return;
  type.cbSize = sizeof type;
  type.lpfnWndProc = ProgressProc;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_APPSTARTING));
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  type.lpszClassName = ProgressClass().c_str();
  RegisterClassExW(&type);
}

void Create(Window& w, const Bytes& title, const Texts& texts, const Com& com) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (const auto init = SystemFunction<InitControls>(L"comctl32.dll", "InitCommonControlsEx")) {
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
  w.handle = CreateWindowExW(WS_EX_APPWINDOW, ProgressClass().c_str(), FromCodePage(title).c_str(),
                             style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                             (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                             nullptr, instance, nullptr);
  if (w.handle == nullptr) return;
  SetWindowLongPtrW(w.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
  const auto add = [&](const wchar_t* type, const std::wstring& text, DWORD more, int id, int x,
                       int y, int cx, int cy) {
    HWND control = CreateWindowExW(
        0, type, text.c_str(), WS_CHILD | WS_VISIBLE | more, s(x), s(y), s(cx), s(cy), w.handle,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (w.font != nullptr)
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
    return control;
  };
  w.font = CreateFontW(-s(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, FromCodePage(Bytes(texts.fontName)).c_str());
  add(L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, kFileLabel, 12, 32, 396, 18);
  add(L"STATIC", L"", SS_LEFT, kCountLabel, 12, 54, 396, 18);
  // The heading is made last of the texts, so that it comes just before the
  // bar in the window order: MSAA names a bar by the static text before it,
  // which is then the heading, not the changing count.
  add(L"STATIC", FromCodePage(Bytes(texts.searching)), SS_LEFT, -1, 12, 10, 396, 18);
  HWND bar = add(PROGRESS_CLASSW, L"", 0, kBar, 12, 78, 396, 18);
  SendMessageW(bar, PBM_SETRANGE32, 0, kProgressRange);
  HWND button = add(L"BUTTON", FromCodePage(Bytes(texts.cancelCaption)),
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
    const std::wstring wide = FromCodePage(text);
    wchar_t shown[1024] = {};
    GetDlgItemTextW(w.handle, id, shown, 1024);
    if (wide != shown) SetDlgItemTextW(w.handle, id, wide.c_str());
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
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  if (known == ((style & PBS_MARQUEE) != 0)) {
    SetWindowLongPtrW(bar, GWL_STYLE, known ? style & ~PBS_MARQUEE : style | PBS_MARQUEE);
    SendMessageW(bar, PBM_SETMARQUEE, known ? FALSE : TRUE, 0);
  }
  const int value = known ? static_cast<int>(fraction * kProgressRange) : 0;
  if (known) SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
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
  const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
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
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop after this
        break;
      }
      if (w.handle != nullptr && IsDialogMessageW(w.handle, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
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
