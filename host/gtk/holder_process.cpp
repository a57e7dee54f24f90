#include "host/gtk/holder_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/posix/descriptor.h"
#include "host/posix/retry.h"

namespace lodwen::holder {
namespace {

void SilenceStandardStreams() {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return;
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  if (null > 2) ::close(null);
}

}  // namespace

void PrepareProcess() {
  std::signal(SIGHUP, SIG_IGN);
  // A reader that goes away mid-transfer is its own business.
  std::signal(SIGPIPE, SIG_IGN);
  ::close_range(3, ~0U, 0);
}

ByteBuffer ReadAll(int fd) {
  // Straight into the block that is kept, which grows in place.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  ByteBuffer bytes;
  for (;;) {
    const std::size_t had = bytes.size();
    char* into = bytes.Extend(kStep);
    const ssize_t n = RetryOnEintr([&] { return ::read(fd, into, kStep); });
    if (n < 0) std::_Exit(2);
    bytes.Truncate(had + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
  }
}

void Detach() {
  const pid_t pid = ::fork();
  if (pid < 0) std::_Exit(2);
  if (pid > 0) std::_Exit(0);
  ::setsid();
  if (::chdir("/") != 0) std::_Exit(2);
}

bool Confirm() {
  const bool written = WriteAll(1, "1");
  SilenceStandardStreams();
  return written;
}

}  // namespace lodwen::holder
