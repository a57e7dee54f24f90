#include "host/posix/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/descriptor.h"
#include "host/posix/posix_files.h"

namespace lodwen {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw Error(what + ": " + std::strerror(errno));
}

void MakeDirectories(const std::string& directory) {
  if (directory.empty()) return;
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) return;
  const auto slash = directory.find_last_of('/', directory.size() - 2);
  if (slash != std::string::npos && slash > 0) MakeDirectories(directory.substr(0, slash + 1));
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) Fail(directory);
}

mode_t DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The directory part of a path, with its trailing slash; empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes `bytes` over the existing file `target` (the settings file `path`,
// or the file its links lead to), keeping its inode and so its owner, group,
// mode and other links. Not atomic, but never half-done for want of space or
// of a larger file size allowance: the part beyond the old end is written
// first, and taken back if it cannot be, before any old byte changes.
void RewriteInPlace(const std::string& path, const std::string& target, const std::string& bytes) {
  Descriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) Fail(path);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) Fail(path);
  if (!S_ISREG(info.st_mode)) {
    errno = EISDIR;
    Fail(path);
  }
  const std::string_view all = bytes;
  const auto oldSize = static_cast<std::size_t>(info.st_size);
  if (all.size() > oldSize && !WriteAllAt(file.get(), all.substr(oldSize), info.st_size)) {
    const int saved = errno;
    if (::ftruncate(file.get(), info.st_size) != 0) {
      // Nothing more can be done; the old bytes are still all there.
    }
    errno = saved;
    Fail(path);
  }
  if (!WriteAllAt(file.get(), all.substr(0, std::min(all.size(), oldSize)), 0) ||
      ::ftruncate(file.get(), static_cast<off_t>(all.size())) != 0 || ::fsync(file.get()) != 0 ||
      !file.Close()) {
    Fail(path);
  }
}

// A new file beside `target` that becomes it on Commit; until then it is
// removed again whichever way the save is left, errno kept for the error.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
    file_.Reset(::mkstemp(path_.data()));
    // Whatever name a failed attempt left is not ours to remove.
    if (!file_) path_.clear();
  }
  ~TemporaryFile() { Abandon(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool made() const { return static_cast<bool>(file_); }
  int fd() const { return file_.get(); }

  // Closed and renamed over `target`; false (errno set) when either fails,
  // the temporary file then removed.
  bool Commit(const std::string& target) {
    if (!file_.Close()) {
      Abandon();
      return false;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      Abandon();
      return false;
    }
    path_.clear();  // the target's name now
    return true;
  }

  // Closes and removes the file now, errno kept.
  void Abandon() {
    if (path_.empty()) return;
    const int saved = errno;
    file_.Reset();
    ::unlink(path_.c_str());
    path_.clear();
    errno = saved;
  }

 private:
  std::string path_;
  Descriptor file_;
};

}  // namespace

Bytes IniProfileStore::ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                                  const Bytes& fallback, std::size_t bufferSize) {
  if (cachedPath_ != file) {
    cached_ = IniDocument(ReadRegularFile(file).value_or(""));
    cachedPath_ = file;
  }
  Bytes value = cached_.Get(section, key).value_or(fallback);
  if (bufferSize == 0) return {};
  if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
  return value;
}

void IniProfileStore::WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                                  const Bytes& value) {
  if (pendingPath_ != file) {
    std::optional<Bytes> bytes = ReadRegularFile(file);
    // Only a file that does not exist yet may start out empty; anything else
    // that cannot be read must not be overwritten with a fresh file.
    if (!bytes) {
      struct stat info {};
      // Through links: a link whose file is still to be made starts empty too.
      if (::stat(file.c_str(), &info) == 0 || errno != ENOENT) Fail(file);
      bytes.emplace();
    }
    pending_ = IniDocument(std::move(*bytes));
    pendingPath_ = file;
  }
  pending_.Set(section, key, value);
}

void IniProfileStore::Flush(const Bytes& file) {
  if (pendingPath_ != file) return;
  cachedPath_.reset();
  pendingPath_.reset();
  SaveFileWhole(file, pending_.bytes());
}

std::string FinalTarget(const std::string& path) {
  std::string target = path;
  // As many links as the system itself follows.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0) Fail(path);
    if (static_cast<std::size_t>(length) >= link.size()) continue;  // grew meanwhile: read again
    link.resize(static_cast<std::size_t>(length));
    target = link.front() == '/' ? link : DirectoryOf(target) + link;
  }
  errno = ELOOP;
  Fail(path);
}

void SaveFileWhole(const std::string& path, const std::string& bytes) {
  const std::string target = FinalTarget(path);
  const std::string directory = DirectoryOf(target);
  MakeDirectories(directory);

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) Fail(path);
  const mode_t mode = exists ? (old.st_mode & 07777) : DefaultMode();
  TemporaryFile temporary(target);
  if (!temporary.made()) {
    // A directory we may not write (a portable copy under /opt): the file
    // itself may still be writable.
    if (exists && (errno == EACCES || errno == EPERM)) return RewriteInPlace(path, target, bytes);
    Fail(path);
  }
  const int fd = temporary.fd();
  if (!WriteAll(fd, bytes) || ::fchmod(fd, mode) != 0) Fail(path);
  // The new file is ours; the old one may belong to someone else (root
  // saving a user's file, a group-shared file). Where we cannot give it the
  // old owner and group, only writing the old file itself keeps them.
  if (exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) Fail(path);
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        (::fchown(fd, old.st_uid, old.st_gid) != 0 || ::fchmod(fd, mode) != 0)) {
      temporary.Abandon();
      return RewriteInPlace(path, target, bytes);
    }
  }
  if (::fsync(fd) != 0) Fail(path);
  if (!temporary.Commit(target)) {
    // A settings file that is a mount point of its own (bind-mounted into
    // a container) cannot be replaced, only written.
    if (exists && errno == EBUSY) return RewriteInPlace(path, target, bytes);
    Fail(path);
  }
  // Make the rename itself durable.
  if (const Descriptor dir(
          ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY));
      dir) {
    ::fsync(dir.get());
  }
}

}  // namespace lodwen
