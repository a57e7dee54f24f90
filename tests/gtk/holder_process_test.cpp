// A holder's process: descriptors it inherited by mistake are closed even
// where close_range is missing (kernels before 5.9) or forbidden (a sandbox's
// seccomp filter), as one left open would keep a caller's pipe from ever
// ending.
#include "host/gtk/holder_process.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

namespace lodwen {
namespace {

// Makes close_range fail with ENOSYS in this process from now on.
bool ForbidCloseRange() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// In a child, so that the filter and the closing stay there. Exit codes:
// 0 closed and kept as they should be, 2 the filter could not be set,
// 3 close_range still works, 4 an inherited descriptor stayed open,
// 5 a standard stream was closed.
int PrepareWithoutCloseRange(bool forbid) {
  const pid_t child = ::fork();
  if (child == 0) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) ::_exit(2);
    const int high = ::fcntl(pipeEnds[0], F_DUPFD, 200);
    if (forbid) {
      if (!ForbidCloseRange()) ::_exit(2);
      if (::syscall(__NR_close_range, high, high, 0) == 0 || errno != ENOSYS) ::_exit(3);
    }
    holder::PrepareProcess();
    if (IsOpen(pipeEnds[0]) || IsOpen(pipeEnds[1]) || IsOpen(high)) ::_exit(4);
    if (!IsOpen(0) || !IsOpen(1) || !IsOpen(2)) ::_exit(5);
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(HolderProcess, ClosesInheritedDescriptorsWithOrWithoutCloseRange) {
  for (const bool forbid : {false, true}) {
    EXPECT_EQ(PrepareWithoutCloseRange(forbid), 0) << (forbid ? "close_range forbidden" : "as is");
  }
}

}  // namespace
}  // namespace lodwen
