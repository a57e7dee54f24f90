#include "host/win32/win32_files.h"

#include <windows.h>

#include <cstring>

#include "core/paths.h"

namespace lodwen {
namespace {

class Win32FileReader final : public FileReader {
 public:
  Win32FileReader(HANDLE file, Bytes path, const Texts& texts)
      : file_(file), path_(std::move(path)), texts_(texts) {}
  ~Win32FileReader() override { CloseHandle(file_); }
  Win32FileReader(const Win32FileReader&) = delete;
  Win32FileReader& operator=(const Win32FileReader&) = delete;

  std::size_t Read(char* buffer, std::size_t capacity) override {
    constexpr std::size_t kMaxChunk = 1u << 30;  // ReadFile counts in a DWORD
    const auto wanted = static_cast<DWORD>(capacity < kMaxChunk ? capacity : kMaxChunk);
    DWORD got = 0;
    if (!ReadFile(file_, buffer, wanted, &got, nullptr)) {
      throw Error(WithArgument(texts_.cannotOpenFile, path_));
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
      throw Error(WithArgument(texts_.cannotOpenFile, path_));
    }
    return got;
  }

 private:
  HANDLE file_;
  Bytes path_;
  const Texts& texts_;
};

}  // namespace

bool IsAnsiLeadByte(unsigned char c) {
  return IsDBCSLeadByte(c) != FALSE;
}

Bytes Win32FileSystem::LookupEntryName(const Bytes& argument) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(argument.c_str(), &found);
  // Nothing matches: there is no entry to read, which is what the user is
  // told, naming the argument as given.
  if (search == INVALID_HANDLE_VALUE) throw Error(WithArgument(texts_.cannotOpenFile, argument));
  FindClose(search);
  return Bytes(found.cFileName, strnlen(found.cFileName, sizeof found.cFileName));
}

Bytes Win32FileSystem::LoadPath(const Bytes& argument, const Bytes& entryName) const {
  return WindowsLoadPath(argument, entryName, IsAnsiLeadByte);
}

std::unique_ptr<FileReader> Win32FileSystem::Open(const Bytes& loadPath) {
  // Read sharing only: no other process may write the file while it is read.
  const HANDLE file = CreateFileA(loadPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw Error(WithArgument(texts_.cannotOpenFile, loadPath));
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    throw Error(WithArgument(texts_.cannotOpenFile, loadPath));
  }
  return std::make_unique<Win32FileReader>(file, loadPath, texts_);
}

}  // namespace lodwen
