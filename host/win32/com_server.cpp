#include <windows.h>
// after windows.h
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>

#include "host/win32/com_verb.h"
#include "host/win32/system_library.h"
#include "host/win32/win32_names.h"

namespace lodwen::com {
namespace {

// A client that never drops is waited for two minutes; then the process
// ends with nothing done.
constexpr UINT kWaitForDropMs = 120000;

struct Ole {
  using Init = HRESULT(WINAPI*)(LPVOID, DWORD);
  using Uninit = void(WINAPI*)();
  using FromString = HRESULT(WINAPI*)(LPCOLESTR, LPCLSID);
  using RegisterClass = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, DWORD, LPDWORD);
  using RevokeClass = HRESULT(WINAPI*)(DWORD);
  using ReleaseMedium = void(WINAPI*)(STGMEDIUM*);
  Init init = win32::SystemFunction<Init>(L"ole32.dll", "CoInitializeEx");
  Uninit uninit = win32::SystemFunction<Uninit>(L"ole32.dll", "CoUninitialize");
  FromString fromString = win32::SystemFunction<FromString>(L"ole32.dll", "CLSIDFromString");
  RegisterClass registerClass =
      win32::SystemFunction<RegisterClass>(L"ole32.dll", "CoRegisterClassObject");
  RevokeClass revokeClass = win32::SystemFunction<RevokeClass>(L"ole32.dll", "CoRevokeClassObject");
  ReleaseMedium releaseMedium =
      win32::SystemFunction<ReleaseMedium>(L"ole32.dll", "ReleaseStgMedium");
  bool complete() const {
    return init && uninit && fromString && registerClass && revokeClass && releaseMedium;
  }
};

Ole& ole() {
  static Ole functions;
  return functions;
}

// What the one client of this process has handed over. COM calls the
// objects on the main thread only (a single-threaded apartment).
struct Session {
  std::vector<std::wstring> names;
  bool dropped = false;
  bool waiting = false;  // Receive's loop is running
};

Session& session() {
  static Session state;
  return state;
}

void StopWaiting() {
  if (session().waiting) PostQuitMessage(0);
}

bool OffersFiles(IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data != nullptr && data->QueryGetData(&format) == S_OK;
}

// Every name of a DROPFILES block, in its order: NUL-ended names from
// pFiles on, wide or in the code page as fWide says, ended by an empty one
// (or the block's end, for a list cut short). DragQueryFileW reads the same
// list, but it walks it from the start for each name it is asked for: some
// seconds for 10,000 names, where this one pass takes milliseconds.
template <typename Unit>
void ReadNames(const char* begin, const char* end, std::vector<std::wstring>& names) {
  const auto* at = reinterpret_cast<const Unit*>(begin);
  const auto* last = at + static_cast<std::size_t>(end - begin) / sizeof(Unit);
  while (at < last && *at != 0) {
    const Unit* stop = std::find(at, last, Unit{0});
    if constexpr (sizeof(Unit) == 1) {
      names.push_back(win32::FromCodePage(Bytes(at, stop)));
    } else {
      names.emplace_back(at, stop);
    }
    at = stop + 1;
  }
}

std::vector<std::wstring> DroppedNames(HGLOBAL block) {
  std::vector<std::wstring> names;
  const SIZE_T size = GlobalSize(block);
  const auto* head = static_cast<const DROPFILES*>(GlobalLock(block));
  if (head == nullptr) return names;
  const char* begin = reinterpret_cast<const char*>(head);
  // A wide list begins on a whole unit: no list Windows makes does not.
  const bool fits = size >= sizeof(DROPFILES) && head->pFiles >= sizeof(DROPFILES) &&
                    head->pFiles <= size && (!head->fWide || head->pFiles % sizeof(wchar_t) == 0);
  if (fits) {
    if (head->fWide) {
      ReadNames<wchar_t>(begin + head->pFiles, begin + size, names);
    } else {
      ReadNames<char>(begin + head->pFiles, begin + size, names);
    }
  }
  GlobalUnlock(block);
  return names;
}

HRESULT NamesOf(IDataObject* data, std::vector<std::wstring>& names) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  const HRESULT got = data->GetData(&format, &medium);
  if (FAILED(got)) return got;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    names = DroppedNames(medium.hGlobal);
  }
  ole().releaseMedium(&medium);
  return S_OK;
}

// COM's interfaces have no virtual destructor: an object ends through its
// own Release, never through a delete of an interface pointer (and these
// two are static).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The verb's object: one per process, taking one selection.
class DropTarget final : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The client went away without a selection: nothing to run.
    if (left == 0 && !session().dropped) StopWaiting();
    return left;
  }

  // Explorer drops only where an effect is offered: copy, as a file
  // manager's "search these" takes nothing away from where they are.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    effect_ = OffersFiles(data) ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }

  // The names are only taken here; the run starts once the client has its
  // answer, so Explorer never waits for a search.
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect == nullptr || data == nullptr) return E_INVALIDARG;
    const DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    Session& s = session();
    if (s.dropped || !s.waiting) return E_UNEXPECTED;  // one selection a process
    std::vector<std::wstring> names;
    const HRESULT got = NamesOf(data, names);
    if (FAILED(got)) return got;
    if (names.empty()) return E_INVALIDARG;
    s.names = std::move(names);
    s.dropped = true;
    *effect = allowed & DROPEFFECT_COPY;
    StopWaiting();
    return S_OK;
  }

 private:
  ULONG references_ = 0;
  DWORD effect_ = DROPEFFECT_NONE;
};

DropTarget& target() {
  static DropTarget object;
  return object;
}

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A static object: it outlives every reference.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return target().QueryInterface(id, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

#pragma GCC diagnostic pop

bool IsWord(const Bytes& item, std::string_view word) {
  if (item.size() != word.size()) return false;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const auto c = static_cast<unsigned char>(item[i]);
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    if (lower != word[i]) return false;
  }
  return true;
}

}  // namespace

Start StartOf(const std::vector<Bytes>& items) {
  if (items.size() != 2) return Start::kRun;
  const Bytes& item = items[1];
  if (IsWord(item, "-embedding") || IsWord(item, "/embedding")) return Start::kServe;
  if (IsWord(item, "/register")) return Start::kRegister;
  if (IsWord(item, "/unregister")) return Start::kUnregister;
  return Start::kRun;
}

VerbServer::~VerbServer() {
  if (started_) ole().uninit();
}

std::vector<std::wstring> VerbServer::Receive() {
  Ole& o = ole();
  if (started_ || !o.complete() || FAILED(o.init(nullptr, COINIT_APARTMENTTHREADED))) return {};
  started_ = true;
  CLSID id{};
  static Factory factory;
  DWORD cookie = 0;
  if (FAILED(o.fromString(kClassId, &id)) ||
      FAILED(o.registerClass(id, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie))) {
    return {};
  }
  Session& s = session();
  s.waiting = true;
  const UINT_PTR timer = SetTimer(nullptr, 0, kWaitForDropMs, nullptr);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  s.waiting = false;
  KillTimer(nullptr, timer);
  o.revokeClass(cookie);
  if (!s.dropped) return {};
  return std::move(s.names);
}

std::vector<Bytes> SelectionEnvironment::Arguments() {
  std::vector<Bytes> arguments;
  arguments.reserve(names_.size());
  for (const std::wstring& name : names_) arguments.push_back(win32::NameBytes(name));
  return arguments;
}

}  // namespace lodwen::com
