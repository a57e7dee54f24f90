/*
 * Implements the fake files, profile and screen for the tests. Files resolves an argument to an
 * entry name, records each open and hands out a StringReader that serves a copy of the file's
 * bytes in pieces of at most readSize, calling onRead after each read and onClose when destroyed.
 * Profile truncates reads the way a fixed buffer would and logs every write and flush. Screen runs
 * a search in place and keeps its last progress snapshot whether it ends or throws.
 */
#include "host/fake/fake_host.h"

#include <algorithm>

#include "core/paths.h"

namespace lodwen::fake {
namespace {

class StringReader final : public FileReader {
 public:
  StringReader(std::string bytes, std::size_t step, const std::function<void()>& onRead,
               const std::function<void()>& onClose)
      : bytes_(std::move(bytes)), step_(step), onRead_(onRead), onClose_(onClose) {}
  ~StringReader() override {
    if (onClose_) onClose_();
  }
  StringReader(const StringReader&) = delete;
  StringReader& operator=(const StringReader&) = delete;
  std::size_t Read(char* buffer, std::size_t capacity) override {
    // Each read is capped by the step as well as the capacity, so 10 bytes with step 7 come back
    // as 7, then 3, then 0 at the end.
    const std::size_t n = std::min({capacity, step_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    if (onRead_) onRead_();
    return n;
  }
  std::uint64_t SizeForReadAt() override { return bytes_.size(); }
  // Reads at an offset leave the sequential position at_ untouched.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    if (offset >= bytes_.size()) return 0;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min({capacity, step_, bytes_.size() - at});
    std::copy_n(bytes_.data() + at, n, buffer);
    if (onRead_) onRead_();
    return n;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  // These refer to the Files members, so the Files must outlive every reader, and later changes to
  // the callbacks reach readers already open.
  const std::function<void()>& onRead_;
  const std::function<void()>& onClose_;
  std::size_t at_ = 0;
};

}  // namespace

Bytes Files::LookupEntryName(const Bytes& argument) {
  if (auto it = entries.find(argument); it != entries.end()) return it->second;
  if (contents.count(argument) || unreadable.count(argument)) {
    return argument.substr(LastSeparator(argument, "\\/:", IsCp932LeadByte));
  }
  throw Error(WithArgument(texts_.cannotOpenFile, argument));
}

Bytes Files::LoadPath(const Bytes& argument, const Bytes& entryName) const {
  return WindowsLoadPath(argument, entryName, IsCp932LeadByte);
}

std::unique_ptr<FileReader> Files::Open(const Bytes& loadPath) {
  opened.push_back(loadPath);
  auto it = contents.find(loadPath);
  if (it == contents.end() || unreadable.count(loadPath)) {
    throw Error(WithArgument(texts_.cannotOpenFile, loadPath));
  }
  return std::make_unique<StringReader>(it->second, readSize, onRead, onClose);
}

Bytes Profile::ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                          const Bytes& fallback, std::size_t bufferSize) {
  auto it = files.find(file);
  Bytes value = it == files.end() ? fallback : it->second.Get(section, key).value_or(fallback);
  // Keeps room for a terminating NUL: with bufferSize 4, "hello" comes back as "hel".
  if (value.size() >= bufferSize) value.resize(bufferSize - 1);
  return value;
}

void Profile::WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                          const Bytes& value) {
  // Throws before storing or logging, so a refused write leaves no trace.
  if (key == failAtKey) throw Error("write refused");
  files[file].Set(section, key, value);
  log.push_back(key + "=" + value);
}

void Profile::Flush(const Bytes& file) {
  log.push_back("flush:" + file);
}

void Screen::RunSearch(SearchProgress& progress, const std::function<void()>& search) {
  running = &progress;
  try {
    search();
  } catch (...) {
    // The snapshot is kept and running cleared on both paths, so FileRead after a run never
    // requests a stop.
    seen.push_back(progress.Take());
    running = nullptr;
    throw;
  }
  seen.push_back(progress.Take());
  running = nullptr;
}

void Screen::PutClipboardText(ByteBuffer text) {
  if (clipboardLocked) throw Error(std::string(texts->cannotOpenClipboard));
  clipboard = text.str();
  log.push_back("clipboard:" + clipboard);
  if (onClipboard) onClipboard();
}

}  // namespace lodwen::fake
