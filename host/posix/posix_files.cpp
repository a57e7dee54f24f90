/*
 * Implements the POSIX file system. LookupEntryName turns a command-line argument into an entry
 * name, resolving a shell-style pattern against its directory when the argument names nothing.
 * Open admits only a regular file through OpenRegularFile and wraps its descriptor in a
 * PosixFileReader. The reader reports every failed read as cannotOpenFile for its path, and keeps
 * the size found at opening for positioned reads.
 */
#include "host/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/paths.h"
#include "host/posix/retry.h"

namespace lodwen {
namespace {

class PosixFileReader final : public FileReader {
 public:
  PosixFileReader(Descriptor file, std::uint64_t size, Bytes path, const Texts& texts)
      : file_(std::move(file)), size_(size), path_(std::move(path)), texts_(texts) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    // A short count, 0 at end of file included, is returned as it is; only a failure other than
    // EINTR throws.
    const ssize_t got = RetryOnEintr([&] { return ::read(file_.get(), buffer, capacity); });
    if (got < 0) throw Error(WithArgument(texts_.cannotOpenFile, path_));
    return static_cast<std::size_t>(got);
  }

  // The size at opening: asking again would cost every small file a call.
  std::uint64_t SizeForReadAt() override { return size_; }

  // pread leaves the descriptor's own offset alone, so positioned reads never move where Read
  // continues.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    const ssize_t got = RetryOnEintr(
        [&] { return ::pread(file_.get(), buffer, capacity, static_cast<off_t>(offset)); });
    if (got < 0) throw Error(WithArgument(texts_.cannotOpenFile, path_));
    return static_cast<std::size_t>(got);
  }

 private:
  Descriptor file_;
  std::uint64_t size_;
  Bytes path_;
  const Texts& texts_;
};

// True when the name holds any of fnmatch's special characters; a name without one is never
// matched as a pattern.
bool HasPattern(const std::string& name) {
  return name.find_first_of("*?[") != std::string::npos;
}

}  // namespace

Descriptor OpenRegularFile(const std::string& path, std::uint64_t* size) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return file;
  struct stat info {};
  // A directory, FIFO or device that opened is closed again, and a failed fstat is treated the
  // same; EISDIR gives the caller a reason in errno.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    file.Reset();
    errno = EISDIR;
    return file;
  }
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  const Descriptor file = OpenRegularFile(path);
  if (!file) return std::nullopt;
  std::string bytes;
  if (!ReadAll(file.get(), bytes)) return std::nullopt;
  return bytes;
}

std::uint64_t MonotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // For example, tv_sec 3 and tv_nsec 2,500,000 give 3,000,000 + 2,500 = 3,002,500.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

Bytes PosixFileSystem::LookupEntryName(const Bytes& argument) {
  const auto slash = argument.rfind('/');
  const Bytes name = slash == Bytes::npos ? argument : argument.substr(slash + 1);
  struct stat info {};
  // An existing entry is taken as given, even a dangling symbolic link, since lstat does not
  // follow it; only the last component is returned.
  if (!argument.empty() && ::lstat(argument.c_str(), &info) == 0) return name;
  if (!name.empty() && HasPattern(name)) {
    const Bytes directory = slash == Bytes::npos ? Bytes(".") : argument.substr(0, slash + 1);
    if (DIR* dir = ::opendir(directory.c_str())) {
      std::optional<Bytes> first;
      while (const dirent* entry = ::readdir(dir)) {
        const Bytes candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (::fnmatch(name.c_str(), candidate.c_str(), 0) != 0) continue;
        // The lowest match by bytes wins, whatever order readdir gives: with "b.txt" and "a.txt"
        // both matching "*.txt", "a.txt" is returned.
        if (!first || candidate < *first) first = candidate;
      }
      ::closedir(dir);
      if (first) return *first;
    }
  }
  // Reached when nothing exists under the argument, its directory cannot be opened, or no entry
  // matches.
  throw Error(WithArgument(texts_.cannotOpenFile, argument));
}

Bytes PosixFileSystem::LoadPath(const Bytes& argument, const Bytes& entryName) const {
  return PosixLoadPath(argument, entryName);
}

std::unique_ptr<FileReader> PosixFileSystem::Open(const Bytes& loadPath) {
  std::uint64_t size = 0;
  Descriptor file = OpenRegularFile(loadPath, &size);
  if (!file) throw Error(WithArgument(texts_.cannotOpenFile, loadPath));
  return std::make_unique<PosixFileReader>(std::move(file), size, loadPath, texts_);
}

}  // namespace lodwen
