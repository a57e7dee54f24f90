#include "host/posix/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/posix_files.h"
#include "host/posix/retry.h"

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
      if (::lstat(file.c_str(), &info) == 0 || errno != ENOENT) Fail(file);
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
  ReplaceFileAtomically(file, pending_.bytes());
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  MakeDirectories(directory);

  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : DefaultMode();
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fail(path);
  auto abandon = [&](const std::string& what) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    Fail(what);
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote =
        RetryOnEintr([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (wrote <= 0) abandon(path);
    done += static_cast<std::size_t>(wrote);
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) abandon(path);
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    Fail(path);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    Fail(path);
  }
  // Make the rename itself durable.
  if (const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
      dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace lodwen
