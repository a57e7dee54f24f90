// File descriptors with one owner each, and the read and write loops every
// reader or writer of a whole buffer needs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/byte_buffer.h"

namespace lodwen {

// Owns one open descriptor (or none) and closes it when it goes. Move-only,
// so a descriptor is closed exactly once whatever path a function leaves by.
// Closing keeps errno as it was: a failure being reported must keep its
// reason while the descriptors behind it are closed.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (its result and errno ignored), then holds `fd`.
  void Reset(int fd = -1) noexcept;
  // Closes now and says whether close succeeded (errno set when not): where
  // data was written, close may be the first to report that it was lost.
  bool Close();

 private:
  int fd_ = -1;
};

// The two ends of a new pipe, both close-on-exec; nothing when the system
// refuses one (errno set).
struct Pipe {
  Descriptor read;
  Descriptor write;
};
std::optional<Pipe> MakePipe();

// Writes all of `bytes`, again after a short write or an interruption; false
// at the first failure (errno set) or when nothing more could be written.
bool WriteAll(int fd, std::string_view bytes);
// The same at `offset` of a file, leaving the file offset alone.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset);

// Appends everything `fd` gives until its end to `bytes`, again after an
// interruption; false at the first failure (errno set), what came before it
// then kept in `bytes`.
bool ReadAll(int fd, std::string& bytes);
// The same, straight into the buffer that is kept: a report of hundreds of
// megabytes is not copied on its way in.
bool ReadAll(int fd, ByteBuffer& bytes);
// The same from `offset` of a file to its end, leaving the file offset alone.
bool ReadAllAt(int fd, std::string& bytes, off_t offset);

// Puts standard input, output and error on /dev/null, so that a process that
// goes on after its run keeps no terminal and no reader of its output
// waiting; leaves them as they are when /dev/null cannot be opened.
void SilenceStandardStreams();

}  // namespace lodwen
