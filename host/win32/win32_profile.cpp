#include "host/win32/win32_profile.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "core/lead_bytes.h"
#include "host/win32/win32_names.h"
#include "settings/ini_document.h"

namespace lodwen {
namespace {

// The file's bytes, or nothing when it is not there to read.
std::optional<Bytes> ReadWhole(const std::wstring& path) {
  const HANDLE file = CreateFileW(win32::LongPathForm(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes bytes;
  char chunk[16384];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// Where no file can be made beside it (a folder the user may not write, a
// settings file the user may), the file is rewritten in place, as the
// profile functions do: the settings are saved rather than refused.
bool RewriteInPlace(const std::wstring& path, const Bytes& bytes) {
  const HANDLE file = CreateFileW(win32::LongPathForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool written =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
      put == bytes.size() && SetEndOfFile(file) && FlushFileBuffers(file);
  CloseHandle(file);
  return written;
}

// Written beside and moved over the old file, so that a failed write
// leaves the old settings whole.
bool WriteWhole(const std::wstring& path, const Bytes& bytes) {
  const std::wstring temporary = path + L".new";
  const HANDLE file = CreateFileW(win32::LongPathForm(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_ACCESS_DENIED && RewriteInPlace(path, bytes);
  }
  DWORD put = 0;
  const bool written =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
      put == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (written &&
      MoveFileExW(win32::LongPathForm(temporary).c_str(), win32::LongPathForm(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileW(win32::LongPathForm(temporary).c_str());
  return false;
}

// The file where `file` names it: a "?" form's noted real name, or the
// code page 932 bytes as UTF-16.
std::wstring WidePath(const Bytes& file) {
  std::wstring wide;
  if (win32::NotedName(file, wide)) return wide;
  return win32::WideName(file);
}

// A file that begins with UTF-16LE's byte-order mark (saved as "Unicode" in
// Notepad) is Unicode to the profile functions, which read and write it so
// in place; the INI document works on code page bytes and would mix the two.
bool IsUnicodeFile(const std::optional<Bytes>& bytes) {
  return bytes && bytes->starts_with("\xFF\xFE");
}

// The cut the profile functions make in a buffer of `bufferSize`: whole
// double-byte characters up to bufferSize - 1 bytes.
void CutToBuffer(Bytes& value, std::size_t bufferSize) {
  if (value.size() < bufferSize) return;
  std::size_t end = 0;
  for (std::size_t i = 0; i < bufferSize - 1;) {
    const std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(value[i])) ? 2 : 1;
    if (i + width > bufferSize - 1) break;
    i += width;
    end = i;
  }
  value.resize(end);
}

}  // namespace

// The file is read and written as code page 932 bytes through the INI
// document, which changes no byte but the key's line, on every system: the
// ANSI profile functions read and write in the system's code page (1252, or
// UTF-8 where the user chose that option), so a key in 932 would come back
// as another text, and their wide forms would start a new file in UTF-16.
// Only a file already in UTF-16 goes through those wide forms.
Bytes Win32ProfileStore::ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                                    const Bytes& fallback, std::size_t bufferSize) {
  if (bufferSize == 0) return Bytes();
  const std::wstring path = WidePath(file);
  const auto bytes = ReadWhole(path);
  Bytes value = fallback;
  if (IsUnicodeFile(bytes)) {
    // Its text made code page 932 as the ANSI function makes it on a
    // Japanese system.
    std::vector<wchar_t> buffer(bufferSize, L'\0');
    GetPrivateProfileStringW(win32::FromCodePage(section).c_str(), win32::FromCodePage(key).c_str(),
                             win32::FromCodePage(fallback).c_str(), buffer.data(),
                             static_cast<DWORD>(bufferSize), path.c_str());
    buffer.back() = L'\0';
    value = win32::TypedBytes(std::wstring(buffer.data()));
  } else if (bytes) {
    value = IniDocument(*bytes).Get(section, key).value_or(fallback);
  }
  CutToBuffer(value, bufferSize);
  return value;
}

void Win32ProfileStore::WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                                    const Bytes& value) {
  const std::wstring wide = WidePath(file);
  const auto bytes = ReadWhole(wide);
  if (IsUnicodeFile(bytes)) {
    const std::wstring line = win32::FromCodePage(Bytes(OneLineValue(value)));
    if (!WritePrivateProfileStringW(win32::FromCodePage(section).c_str(),
                                    win32::FromCodePage(key).c_str(), line.c_str(), wide.c_str())) {
      throw Error("cannot write the settings file");
    }
    // Null section, key and value: the documented flush of the functions'
    // cache for the file, so that this write too has reached it when this
    // returns. It reports FALSE even when it succeeds.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, wide.c_str());
    return;
  }
  IniDocument document(bytes.value_or(Bytes()));
  document.Set(section, key, value);
  if (!WriteWhole(wide, document.bytes())) throw Error("cannot write the settings file");
}

// Each write above reached the file: nothing is left in a cache.
void Win32ProfileStore::Flush(const Bytes&) {}

}  // namespace lodwen
