#include "host/win32/win32_files.h"

#include <windows.h>

#include <cstring>

#include "core/lead_bytes.h"
#include "core/paths.h"
#include "host/win32/win32_names.h"

namespace lodwen {
namespace {

// The file-open error naming `name`; a stand-in is named by its "?" form,
// and the message box shows the real name in its place.
Bytes FileErrorNaming(const Texts& texts, const Bytes& name) {
  const Bytes spelled = win32::SpelledName(name);
  if (win32::IsStandIn(name) && !FetchingAhead()) {
    win32::NoteSpelledName(spelled, win32::WideName(name));
  }
  return WithArgument(texts.cannotOpenFile, spelled);
}

class Win32FileReader final : public FileReader {
 public:
  Win32FileReader(HANDLE file, const Texts& texts, Bytes path)
      : file_(file), texts_(texts), path_(std::move(path)) {}
  ~Win32FileReader() override { CloseHandle(file_); }
  Win32FileReader(const Win32FileReader&) = delete;
  Win32FileReader& operator=(const Win32FileReader&) = delete;

  std::size_t Read(char* buffer, std::size_t capacity) override {
    constexpr std::size_t kMaxChunk = 1u << 30;  // ReadFile counts in a DWORD
    const auto wanted = static_cast<DWORD>(capacity < kMaxChunk ? capacity : kMaxChunk);
    DWORD got = 0;
    if (!ReadFile(file_, buffer, wanted, &got, nullptr)) {
      throw Error(FileErrorNaming(texts_, path_));
    }
    return got;
  }

  std::uint64_t SizeForReadAt() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart <= 0) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  // A synchronous handle reads at the offset the OVERLAPPED gives; the
  // search in parts never mixes this with Read, which moves the same
  // file pointer.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    constexpr std::size_t kMaxChunk = 1u << 30;
    const auto wanted = static_cast<DWORD>(capacity < kMaxChunk ? capacity : kMaxChunk);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file_, buffer, wanted, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      throw Error(FileErrorNaming(texts_, path_));
    }
    return got;
  }

 private:
  HANDLE file_;
  // The error is made (and a stand-in's real name noted for the message
  // box) only when a read fails, not for every file opened.
  const Texts& texts_;
  Bytes path_;
};

}  // namespace

std::uint64_t MonotonicMicroseconds() {
  // The counter's frequency is fixed at boot.
  static const std::uint64_t perSecond = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::uint64_t>(frequency.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
  return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

Bytes Win32FileSystem::LookupEntryName(const Bytes& argument) {
  // The wide calls throughout: the ANSI ones would find a name outside the
  // code page by its best-fit or "?" form, which is another file's name or
  // a wildcard.
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileW(win32::LongPathForm(win32::WideName(argument)).c_str(), &found);
  // Nothing matches: there is no entry to read, which is what the user is
  // told, naming the argument as given.
  if (search == INVALID_HANDLE_VALUE) throw Error(FileError(argument));
  FindClose(search);
  const std::wstring name(found.cFileName, wcsnlen(found.cFileName, MAX_PATH));
  const Bytes bytes = win32::NameBytes(name);
  {
    const std::lock_guard lock(foundLock_);
    found_[argument] = bytes;
  }
  // The report's bytes stay in the code page; the real name goes with it.
  return win32::SpelledName(bytes);
}

Bytes Win32FileSystem::Found(const Bytes& argument) const {
  const std::lock_guard lock(foundLock_);
  const auto it = found_.find(argument);
  return it == found_.end() ? Bytes() : it->second;
}

Bytes Win32FileSystem::ExactEntryName(const Bytes& argument) const {
  const Bytes found = Found(argument);
  if (!win32::IsStandIn(found)) return Bytes();
  return win32::Utf8(win32::WideName(found));
}

Bytes Win32FileSystem::LoadPath(const Bytes& argument, const Bytes& entryName) const {
  const Bytes found = Found(argument);
  const bool exact = !win32::IsStandIn(found);
  if (exact && !win32::IsStandIn(argument)) {
    return WindowsLoadPath(argument, entryName, IsCp932LeadByte);
  }
  const std::wstring wide = win32::WideName(argument);
  const std::wstring name = win32::WideName(exact ? entryName : found);
  // The directory part by the same rule, over UTF-8, where no byte of a
  // character is a separator.
  std::wstring path =
      win32::FromUtf8(WindowsDirectoryPart(win32::Utf8(wide), [](unsigned char) { return false; }));
  if (!path.empty() && !(path.size() == 1 && (path[0] == L'\\' || path[0] == L'/'))) path += L'\\';
  return win32::NameBytes(path + name);
}

std::unique_ptr<FileReader> Win32FileSystem::Open(const Bytes& loadPath) {
  // Read sharing only: no other process may write the file while it is read.
  const HANDLE file =
      CreateFileW(win32::LongPathForm(win32::WideName(loadPath)).c_str(), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw Error(FileError(loadPath));
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    throw Error(FileError(loadPath));
  }
  return std::make_unique<Win32FileReader>(file, texts_, loadPath);
}

Bytes Win32FileSystem::FileError(const Bytes& name) const {
  return FileErrorNaming(texts_, name);
}

}  // namespace lodwen
