// What Explorer does with the verb 「Lodwen で検索」, for the end-to-end
// tests: reads the verb's class from the user's registration, creates it out
// of process, and hands it a selection as one data object (CF_HDROP) through
// IDropTarget: DragEnter, then Drop where an effect was offered.
//
//   lodwen-verb-client VERB LIST MILLIS [leave]
//
// LIST holds the selection's names in UTF-8, one a line. It prints what it
// saw, "key=value" a line: the server's process, the effect offered, Drop's
// result, the times taken, and then the server's exit code once it has ended
// (within MILLIS), as the probe's "run" does for a program it starts.
// "leave" drags the selection over and away again without dropping it.
#include <windows.h>
// after windows.h
#include <ole2.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::vector<std::wstring> ReadList(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::wstring> names;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(Wide(line));
  }
  return names;
}

// The selection as Explorer's data objects carry it: DROPFILES and the wide
// names, each NUL-ended, a second NUL after the last.
HGLOBAL DropFiles(const std::vector<std::wstring>& names) {
  std::size_t units = 1;
  for (const std::wstring& name : names) units += name.size() + 1;
  const std::size_t bytes = sizeof(DROPFILES) + units * sizeof(wchar_t);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (block == nullptr) return nullptr;
  auto* head = static_cast<DROPFILES*>(GlobalLock(block));
  head->pFiles = sizeof(DROPFILES);
  head->fWide = TRUE;
  auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(head) + sizeof(DROPFILES));
  for (const std::wstring& name : names) {
    name.copy(at, name.size());
    at += name.size() + 1;
  }
  GlobalUnlock(block);
  return block;
}

HGLOBAL Copy(HGLOBAL block) {
  const SIZE_T size = GlobalSize(block);
  const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy == nullptr) return nullptr;
  CopyMemory(GlobalLock(copy), GlobalLock(block), size);
  GlobalUnlock(copy);
  GlobalUnlock(block);
  return copy;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A data object offering CF_HDROP alone, as a shell selection offers it.
class Selection final : public IDataObject {
 public:
  explicit Selection(HGLOBAL files) : files_(files) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // on the stack
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    const HRESULT offered = QueryGetData(format);
    if (offered != S_OK) return offered;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = Copy(files_);
    medium->pUnkForRelease = nullptr;
    return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  HGLOBAL files_;
  ULONG references_ = 1;
};
#pragma GCC diagnostic pop

// The processes named Lodwen.exe, by id.
std::set<DWORD> Servers() {
  std::set<DWORD> ids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"Lodwen.exe") == 0) ids.insert(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  const bool leave = argc == 5 && std::string(argv[4]) == "leave";
  if (argc != 4 && !leave) {
    std::fprintf(stderr, "usage: lodwen-verb-client VERB LIST MILLIS [leave]\n");
    return 2;
  }
  const std::wstring key = L"Software\\Classes\\*\\shell\\" + Wide(argv[1]) + L"\\DropTarget";
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"CLSID", RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    std::printf("registered=no\n");
    return 1;
  }
  CLSID id{};
  if (FAILED(CLSIDFromString(text, &id))) return 1;
  const std::vector<std::wstring> names = ReadList(argv[2]);
  const HGLOBAL files = DropFiles(names);
  if (files == nullptr) return 1;
  Selection selection(files);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::set<DWORD> before = Servers();
  const ULONGLONG start = GetTickCount64();
  IDropTarget* target = nullptr;
  const HRESULT created = CoCreateInstance(id, nullptr, CLSCTX_LOCAL_SERVER, IID_IDropTarget,
                                           reinterpret_cast<void**>(&target));
  const ULONGLONG madeAt = GetTickCount64();
  std::printf("create=%08lx\n", static_cast<unsigned long>(created));
  if (FAILED(created)) return 1;
  HANDLE server = nullptr;
  for (const DWORD pid : Servers()) {
    if (before.count(pid) != 0) continue;
    server = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    std::printf("server=%lu\n", pid);
  }
  // What Explorer offers a verb's drop target.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  const POINTL point{0, 0};
  target->DragEnter(&selection, MK_LBUTTON, point, &effect);
  std::printf("enter=%lu\n", effect);
  HRESULT dropped = E_ABORT;
  if (effect != DROPEFFECT_NONE && !leave) {
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    dropped = target->Drop(&selection, MK_LBUTTON, point, &effect);
  } else {
    target->DragLeave();
  }
  const ULONGLONG droppedAt = GetTickCount64();
  std::printf("drop=%08lx effect=%lu\n", static_cast<unsigned long>(dropped), effect);
  std::printf("names=%zu create_ms=%llu drop_ms=%llu\n", names.size(), madeAt - start,
              droppedAt - madeAt);
  target->Release();
  CoUninitialize();
  GlobalFree(files);
  std::fflush(stdout);
  if (server == nullptr) return FAILED(dropped) ? 1 : 0;
  if (WaitForSingleObject(server, static_cast<DWORD>(std::atol(argv[3]))) != WAIT_OBJECT_0) {
    std::printf("exit=running\n");
    return 1;
  }
  DWORD code = 0;
  GetExitCodeProcess(server, &code);
  std::printf("exit=%lu\n", code);
  return FAILED(dropped) ? 1 : 0;
}
