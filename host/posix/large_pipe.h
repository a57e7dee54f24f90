// Pipes that carry a whole report at once.
#pragma once

#include <fcntl.h>

#include <cstddef>

namespace lodwen {

// Through a pipe of the default 64 KiB, a report of a hundred megabytes
// crosses in thousands of turns of writer and reader, which cost more than
// the search that made it; a pipe of 1 MiB (the largest an ordinary user may
// have by default) takes far fewer. A refusal only costs time.
inline void EnlargePipeFor(int fd, std::size_t bytes) {
  constexpr int kLargePipe = 1 << 20;
  if (bytes > 64 * 1024 && ::fcntl(fd, F_GETPIPE_SZ) < kLargePipe) {
    ::fcntl(fd, F_SETPIPE_SZ, kLargePipe);
  }
}

}  // namespace lodwen
