#include "host/posix/ini_profile.h"

#include "host/posix/posix_files.h"

namespace lodwen {

Bytes IniProfileStore::ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                                  const Bytes& fallback, std::size_t bufferSize) {
  if (cachedPath_ != file) {
    cached_ = IniDocument(ReadRegularFile(file).value_or(""));
    cachedPath_ = file;
  }
  Bytes value = cached_.Get(section, key).value_or(fallback);
  if (bufferSize == 0) return {};
  if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
  return value;
}

void IniProfileStore::WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                                  const Bytes& value) {
  if (pendingPath_ != file) {
    pending_ = IniDocument(ReadForSave(file, pendingFrom_));
    pendingPath_ = file;
  }
  pending_.Set(section, key, value);
}

void IniProfileStore::Flush(const Bytes& file) {
  if (pendingPath_ != file) return;
  cachedPath_.reset();
  pendingPath_.reset();
  SaveFileWhole(file, pending_.bytes(), pendingFrom_);
}

}  // namespace lodwen
