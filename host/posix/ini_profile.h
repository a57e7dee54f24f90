// Profile files for hosts without the Windows profile functions. Writes
// gather in memory and reach the disk at Flush as one whole file, atomically
// wherever the directory allows it, so a crash or a full disk never leaves a
// half-written settings file.
#pragma once

#include <optional>
#include <string>

#include "core/host.h"
#include "settings/ini_document.h"

namespace lodwen {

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
  // Writes not yet flushed, for one file.
  std::optional<Bytes> pendingPath_;
  IniDocument pending_;
};

// Saves `bytes` as the whole content of the settings file `path`, flushed to
// disk; missing directories are made. A symbolic link stays a link: the file
// it finally names is written. Wherever the directory allows it, the file is
// replaced atomically (a temporary file beside it, renamed over it) and keeps
// its owner, group and mode. Where it does not (a writable file in a
// directory we may not write, an owner we cannot give a new file), the file
// is rewritten in place, its space reserved first. Throws Error, naming
// `path`, and leaves the old content as it was on any failure.
void SaveFileWhole(const std::string& path, const std::string& bytes);

// The file that `path` names once every symbolic link is followed; `path`
// itself when it is no link. Throws Error for a loop of links.
std::string FinalTarget(const std::string& path);

}  // namespace lodwen
