#include "host/gtk/holder_process.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/posix/descriptor.h"

namespace lodwen::holder {
namespace {

// Closes every descriptor above `last` one by one, for kernels without
// close_range (before Linux 5.9) or sandboxes that forbid it: the open ones
// as /proc lists them, or every number up to the process's limit.
void CloseEachAbove(int last) {
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    std::vector<int> open;
    while (const dirent* entry = ::readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (*end == '\0' && end != entry->d_name && fd > last && fd != ::dirfd(listing)) {
        open.push_back(static_cast<int>(fd));
      }
    }
    ::closedir(listing);
    for (const int fd : open) ::close(fd);
    return;
  }
  rlimit limit{};
  const rlim_t to = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? limit.rlim_cur
                        : 65536;
  for (rlim_t fd = static_cast<rlim_t>(last) + 1; fd < to; ++fd) ::close(static_cast<int>(fd));
}

}  // namespace

void PrepareProcess() {
  std::signal(SIGHUP, SIG_IGN);
  // A reader that goes away mid-transfer is its own business.
  std::signal(SIGPIPE, SIG_IGN);
  if (::close_range(3, ~0U, 0) != 0) CloseEachAbove(2);
}

ByteBuffer ReadAll(int fd) {
  ByteBuffer bytes;
  if (!lodwen::ReadAll(fd, bytes)) std::_Exit(2);
  return bytes;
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

std::optional<ByteBuffer> Latin1Form(std::string_view utf8) {
  ByteBuffer latin1;
  latin1.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      latin1.push_back(static_cast<char>(lead));
      continue;
    }
    // U+0080..U+00FF are the two-byte sequences led by C2 and C3; every
    // other lead is a later character or not UTF-8 at all.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 == utf8.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[++i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    latin1.push_back(static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F)));
  }
  return latin1;
}

const ByteBuffer* StringBytes(const ByteBuffer& utf8, ByteBuffer& latin1) {
  std::optional<ByteBuffer> form = Latin1Form(utf8);
  if (!form) return nullptr;
  if (form->size() == utf8.size()) return &utf8;
  latin1 = std::move(*form);
  return &latin1;
}

}  // namespace lodwen::holder
