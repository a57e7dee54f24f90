// Files on a POSIX system: entry lookup with shell-style patterns, and reads
// that refuse anything but a regular file, so a FIFO or a device never blocks
// or streams forever.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/host.h"
#include "core/texts.h"
#include "host/posix/descriptor.h"

namespace lodwen {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const Texts& texts) : texts_(texts) {}
  Bytes LookupEntryName(const Bytes& argument) override;
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override;
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override;
  // Nothing is kept between calls.
  bool ServesManyThreads() const override { return true; }

 private:
  const Texts& texts_;
};

// Opens `path` for reading when it is a regular file; nothing otherwise
// (errno set). `size`, when given, receives the file's size at opening.
Descriptor OpenRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// The whole of a regular file, or nothing when it cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path);

}  // namespace lodwen
