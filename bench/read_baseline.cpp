// The floor for any search: read() every byte of the files named, through
// one reused buffer of the search's size, and look at none of them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  constexpr std::size_t kBuffer = std::size_t{256} << 10;
  const std::unique_ptr<char[]> buffer(new char[kBuffer]);
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    for (;;) {
      const ssize_t got = ::read(fd, buffer.get(), kBuffer);
      if (got <= 0) break;
      total += static_cast<unsigned long long>(got);
    }
    ::close(fd);
  }
  std::printf("%llu\n", total);
  return 0;
}
