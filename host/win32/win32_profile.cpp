#include "host/win32/win32_profile.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace lodwen {

Bytes Win32ProfileStore::ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                                    const Bytes& fallback, std::size_t bufferSize) {
  if (bufferSize == 0) return Bytes();
  // Cleared first and read up to the first NUL rather than trusting the
  // returned count: when a double-byte character is cut at the buffer's end,
  // Wine leaves a stray byte behind the count it reports.
  std::vector<char> buffer(bufferSize, '\0');
  GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                           static_cast<DWORD>(bufferSize), file.c_str());
  buffer.back() = '\0';
  return Bytes(buffer.data(), strnlen(buffer.data(), bufferSize));
}

void Win32ProfileStore::WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                                    const Bytes& value) {
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str())) {
    throw Error("WritePrivateProfileStringA failed");
  }
}

void Win32ProfileStore::Flush(const Bytes& file) {
  // Null section, key and value: the documented way to flush the cache for
  // the file. It reports FALSE even when it succeeds, so that is not a fault;
  // every write before it has already been checked.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
}

}  // namespace lodwen
