// Profile files for hosts without the Windows profile functions. Writes
// gather in memory and reach the disk at Flush as one atomic replacement, so
// a crash or a full disk never leaves a half-written settings file.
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

// Replaces `path` by `bytes` through a temporary file in the same directory,
// flushed to disk and renamed over it; an existing file keeps its permission
// bits, and missing directories are made. Throws Error and leaves the old file
// as it was on any failure.
void ReplaceFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace lodwen
