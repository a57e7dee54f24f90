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

// Written beside and moved over the old file, so that a failed write
// leaves the old settings whole.
bool WriteWhole(const std::wstring& path, const Bytes& bytes) {
  const std::wstring temporary = path + L".new";
  const HANDLE file = CreateFileW(win32::LongPathForm(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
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

}  // namespace

// The file is read and written as code page 932 bytes through the INI
// document, which changes no byte but the key's line, on every system: the
// ANSI profile functions read and write in the system's code page (1252, or
// UTF-8 where the user chose that option), so a key in 932 would come back
// as another text, and their wide forms would start a new file in UTF-16.
Bytes Win32ProfileStore::ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                                    const Bytes& fallback, std::size_t bufferSize) {
  if (bufferSize == 0) return Bytes();
  const auto bytes = ReadWhole(WidePath(file));
  Bytes value = fallback;
  if (bytes) value = IniDocument(*bytes).Get(section, key).value_or(fallback);
  // Cut as the profile functions cut, never inside a double-byte character.
  if (value.size() >= bufferSize) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < bufferSize - 1;) {
      const std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(value[i])) ? 2 : 1;
      if (i + width > bufferSize - 1) break;
      i += width;
      end = i;
    }
    value.resize(end);
  }
  return value;
}

void Win32ProfileStore::WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                                    const Bytes& value) {
  const std::wstring wide = WidePath(file);
  IniDocument document(ReadWhole(wide).value_or(Bytes()));
  document.Set(section, key, value);
  if (!WriteWhole(wide, document.bytes())) throw Error("cannot write the settings file");
}

// Each write above reached the file whole: nothing is cached.
void Win32ProfileStore::Flush(const Bytes&) {}

}  // namespace lodwen
