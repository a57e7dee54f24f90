// Profile (INI) files as code page 932 bytes on every system.
#pragma once

#include "core/host.h"

namespace lodwen {

class Win32ProfileStore final : public ProfileStore {
 public:
  Bytes ReadString(const Bytes& file, const Bytes& section, const Bytes& key, const Bytes& fallback,
                   std::size_t bufferSize) override;
  void WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                   const Bytes& value) override;
  void Flush(const Bytes& file) override;
};

}  // namespace lodwen
