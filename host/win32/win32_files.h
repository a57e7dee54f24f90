// Files through the Win32 API, named in code page 932 where it spells a
// name exactly and by stand-ins otherwise (win32_names.h): the entry name
// from the directory, and reads that refuse anything but a disk file, so a
// device, a console or a pipe never blocks the batch run or streams forever.
#pragma once

#include <map>
#include <mutex>

#include "core/host.h"
#include "core/texts.h"

namespace lodwen {

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(const Texts& texts) : texts_(texts) {}
  Bytes LookupEntryName(const Bytes& argument) override;
  Bytes ExactEntryName(const Bytes& argument) const override;
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override;
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override;
  // What is kept between calls, the names found, is behind a lock.
  bool ServesManyThreads() const override { return true; }

 private:
  // The entry found for `argument`, a stand-in if need be; empty when none.
  Bytes Found(const Bytes& argument) const;
  // The "?" form, for the user's eyes, of a name that stands in.
  Bytes FileError(const Bytes& name) const;
  const Texts& texts_;
  // Each argument's entry as found, a stand-in if need be: kept per
  // argument, as the next arguments may be looked up before this one's
  // file is read.
  mutable std::mutex foundLock_;
  std::map<Bytes, Bytes> found_;
};

}  // namespace lodwen
