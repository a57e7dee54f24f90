// Profile files for hosts without the Windows profile functions. Writes
// gather in memory and reach the disk at Flush as one whole file, saved by
// file_saver.h, so a crash or a full disk never leaves a half-written
// settings file.
#pragma once

#include <optional>

#include "core/host.h"
#include "host/posix/file_saver.h"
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
  // Writes not yet flushed, for one file, and which file they started from.
  std::optional<Bytes> pendingPath_;
  IniDocument pending_;
  ReadFileIdentity pendingFrom_;
};

}  // namespace lodwen
