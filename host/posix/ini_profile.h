// Profile files for hosts without the Windows profile functions. Writes
// gather in memory and reach the disk at Flush as one whole file, atomically
// wherever the directory allows it, so a crash or a full disk never leaves a
// half-written settings file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "core/host.h"
#include "settings/ini_document.h"

namespace lodwen {

// What a save was prepared from: the file read, by device and inode, or
// that there was no file yet. The save refuses to replace anything else, so
// a file swapped in meanwhile is never overwritten with the old one's keys.
struct ReadFileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

class IniProfileStore final : public ProfileStore {
 public:
  Bytes ReadString(const Bytes& file, const Bytes& section, const Bytes& key, const Bytes& fallback,
                   std::size_t bufferSize) override;
  void WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                   const Bytes& value) override;
  void Flush(const Bytes& file) override;

 private:
  // The last file read, so that reading four keys reads the file once.
  std::optional<Bytes> cachedPath_;
  IniDocument cached_;
  // Writes not yet flushed, for one file, and which file they started from.
  std::optional<Bytes> pendingPath_;
  IniDocument pending_;
  ReadFileIdentity pendingFrom_;
};

// Saves `bytes` as the whole content of the settings file `path`, flushed to
// disk; missing directories are made. A symbolic link stays a link: the file
// it finally names is written. The directory that file lies in is opened
// once and everything after happens relative to it, so a directory or link
// swapped meanwhile cannot redirect the save. Run as root, a link owned by
// another user is followed only with that user's rights: the save then runs
// as that user, and fails where that user could not write.
//
// Wherever the directory allows it, the file is replaced atomically (a
// temporary file beside it, renamed over it) and keeps its owner, group and
// mode. Where it does not (a writable file in a directory we may not write,
// an owner we cannot give a new file, a file with other hard links, a mount
// point), the file is rewritten in place, its space reserved first and its
// old bytes put back if the rewrite fails. A file nobody may write (mode
// 0444) is refused, as the Windows profile functions refuse a read-only file.
// When `readFrom` is given, the file replaced must be the one it names.
// Throws Error, naming `path`, and leaves the old content as it was on any
// failure.
void SaveFileWhole(const std::string& path, const std::string& bytes,
                   const std::optional<ReadFileIdentity>& readFrom = std::nullopt);

// Reads the whole of the settings file `path` for a save, and which file it
// was; empty content when there is no file yet. Throws Error for anything
// else that cannot be read (a directory, a device, no permission).
std::string ReadForSave(const std::string& path, ReadFileIdentity& identity);

}  // namespace lodwen
