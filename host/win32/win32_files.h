// Files through the Win32 API in the ANSI code page: the entry name from the
// directory, and reads that refuse anything but a disk file, so a device, a
// console or a pipe never blocks the batch run or streams forever.
#pragma once

#include "core/host.h"
#include "core/texts.h"

namespace lodwen {

// The lead bytes of double-byte characters in the process's ANSI code page.
bool IsAnsiLeadByte(unsigned char c);

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(const Texts& texts) : texts_(texts) {}
  Bytes LookupEntryName(const Bytes& argument) override;
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override;
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override;

 private:
  const Texts& texts_;
};

}  // namespace lodwen
