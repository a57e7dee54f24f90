#include "host/posix/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/retry.h"

namespace lodwen {
namespace {

// Calls `readSome` (a read that keeps what it got) until the end (0) or a
// failure (negative, errno set).
template <typename ReadSome>
bool ReadUntilEnd(ReadSome&& readSome) {
  for (;;) {
    const ssize_t got = RetryOnEintr(readSome);
    if (got <= 0) return got == 0;
  }
}

}  // namespace

void Descriptor::Reset(int fd) noexcept {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

bool Descriptor::Close() {
  // No retry on EINTR: Linux has released the descriptor by then, and a
  // second close could hit one another thread has just opened.
  return fd_ < 0 || ::close(Release()) == 0;
}

std::optional<Pipe> MakePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

bool WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote =
        RetryOnEintr([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = RetryOnEintr([&] {
      return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                      offset + static_cast<off_t>(done));
    });
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes) {
  char chunk[1 << 16];
  return ReadUntilEnd([&] {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    return got;
  });
}

bool ReadAll(int fd, ByteBuffer& bytes) {
  // Large steps: the block grows in place, and a big report takes few reads.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  return ReadUntilEnd([&] {
    const std::size_t had = bytes.size();
    char* into = bytes.Extend(kStep);
    const ssize_t got = ::read(fd, into, kStep);
    bytes.Truncate(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    return got;
  });
}

bool ReadAllAt(int fd, std::string& bytes, off_t offset) {
  char chunk[1 << 16];
  return ReadUntilEnd([&] {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
      offset += static_cast<off_t>(got);
    }
    return got;
  });
}

void SilenceStandardStreams() {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return;
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  if (null > 2) ::close(null);
}

}  // namespace lodwen
