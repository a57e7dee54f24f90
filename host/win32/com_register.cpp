#include <windows.h>

#include <string>

#include "app/run_control.h"
#include "host/win32/com_verb.h"
#include "host/win32/system_library.h"
#include "host/win32/win32_desktop.h"
#include "host/win32/win32_names.h"

namespace lodwen::com {
namespace {

// Under HKEY_CURRENT_USER only: the user's own classes, which Explorer
// merges into the classes root, written without administrator rights.
constexpr wchar_t kVerbKey[] = L"Software\\Classes\\*\\shell\\LodwenSearch";

std::wstring ClassKey() {
  return std::wstring(L"Software\\Classes\\CLSID\\") + kClassId;
}

struct Registry {
  using Create = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM,
                               const SECURITY_ATTRIBUTES*, PHKEY, LPDWORD);
  using SetValue = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
  using DeleteTree = LONG(WINAPI*)(HKEY, LPCWSTR);
  using Close = LONG(WINAPI*)(HKEY);
  Create create = win32::SystemFunction<Create>(L"advapi32.dll", "RegCreateKeyExW");
  SetValue setValue = win32::SystemFunction<SetValue>(L"advapi32.dll", "RegSetValueExW");
  DeleteTree deleteTree = win32::SystemFunction<DeleteTree>(L"advapi32.dll", "RegDeleteTreeW");
  Close close = win32::SystemFunction<Close>(L"advapi32.dll", "RegCloseKey");
  bool complete() const { return create && setValue && deleteTree && close; }
};

struct Value {
  std::wstring key;
  const wchar_t* name;  // nullptr: the key's default value
  std::wstring data;
};

bool Write(const Registry& registry, const Value& value) {
  HKEY key = nullptr;
  if (registry.create(HKEY_CURRENT_USER, value.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto size = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
  const LONG set = registry.setValue(key, value.name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.data.c_str()), size);
  registry.close(key);
  return set == ERROR_SUCCESS;
}

bool Remove(const Registry& registry, const std::wstring& key) {
  const LONG result = registry.deleteTree(HKEY_CURRENT_USER, key.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool UnregisterVerb() {
  const Registry registry;
  if (!registry.complete()) return false;
  const bool verb = Remove(registry, kVerbKey);
  const bool server = Remove(registry, ClassKey());
  return verb && server;
}

bool RegisterVerb(const std::wstring& program, const std::wstring& caption) {
  const Registry registry;
  if (program.empty()) return false;
  // Values an earlier registration had and this one lacks go first.
  if (!registry.complete() || !UnregisterVerb()) return false;
  const std::wstring server = ClassKey();
  const std::wstring verb = kVerbKey;
  // "Player": the verb shows for a selection of any size ("Document" hides it
  // past 15 files). The DropTarget method hands the whole selection over in
  // one data object; the verb has no command line.
  const Value values[] = {
      {server, nullptr, L"Lodwen"},
      {server + L"\\LocalServer32", nullptr, L"\"" + program + L"\""},
      {verb, L"MUIVerb", caption},
      {verb, L"Icon", program + L",0"},
      {verb, L"MultiSelectModel", L"Player"},
      {verb + L"\\DropTarget", L"CLSID", kClassId},
  };
  for (const Value& value : values) {
    if (!Write(registry, value)) {
      UnregisterVerb();
      return false;
    }
  }
  return true;
}

int ChangeRegistration(bool add, Desktop& desktop, const Texts& texts) {
  // The caption is written as UTF-16, from its UTF-8 form: right whatever
  // the system's code page.
  const bool done =
      add ? RegisterVerb(win32::ModulePath(), win32::FromUtf8(std::string(Utf8Texts().verbCaption)))
          : UnregisterVerb();
  if (!done) {
    desktop.ShowErrorBox(ErrorBoxText(texts.cannotChangeVerb));
    return 1;
  }
  desktop.ShowNotice(Bytes(add ? texts.verbRegistered : texts.verbUnregistered));
  return 0;
}

}  // namespace lodwen::com
