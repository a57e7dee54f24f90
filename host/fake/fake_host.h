// An in-memory host for the tests: files, a profile store and a desktop that
// record every effect in order, with failures that a test can switch on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/run_control.h"
#include "core/host.h"
#include "core/texts.h"
#include "host/posix/iconv_converter.h"
#include "search/search_progress.h"
#include "settings/ini_document.h"

namespace lodwen::fake {

// Files keyed by load path, named like Windows paths.
class Files final : public FileSystem {
 public:
  explicit Files(const Texts& texts) : texts_(texts) {}

  // A file whose entry is `argument` itself (its name after the last "\").
  void Add(const std::string& path, std::string bytes) { contents[path] = std::move(bytes); }

  Bytes LookupEntryName(const Bytes& argument) override;
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override;
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override;

  std::map<std::string, std::string> contents;  // load path -> bytes
  std::map<std::string, std::string> entries;   // argument -> stored entry name
  std::set<std::string> unreadable;             // found, but cannot be opened
  std::size_t readSize = 7;                     // bytes per Read: small, to split lines
  std::vector<std::string> opened;              // load paths, in order
  std::function<void()> onRead;                 // after each read, on the reading thread
  std::function<void()> onClose;                // as each reader is closed, on its thread

 private:
  const Texts& texts_;
};

class Profile final : public ProfileStore {
 public:
  Bytes ReadString(const Bytes& file, const Bytes& section, const Bytes& key, const Bytes& fallback,
                   std::size_t bufferSize) override;
  void WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                   const Bytes& value) override;
  void Flush(const Bytes& file) override;

  std::map<std::string, IniDocument> files;
  std::string failAtKey;  // a write of this key fails
  std::vector<std::string> log;
};

// The system's converter (the tests run on glibc), with every text it was
// asked to convert kept in order.
class Converter final : public TextConverter {
 public:
  bool Convert(std::string_view text, TextEncoding from, TextEncoding to, Bytes& out) override {
    asked.emplace_back(text);
    return system_.Convert(text, from, to, out);
  }
  std::vector<std::string> asked;

 private:
  IconvConverter system_;
};

class Screen final : public Desktop {
 public:
  void PutClipboardText(ByteBuffer text) override;
  void PutClipboardTextAndUnicode(ByteBuffer text, ByteBuffer utf16le) override {
    PutClipboardText(std::move(text));
    unicode = utf16le.str();
  }
  void ShowNotice(const Bytes& message) override { log.push_back("notice:" + message); }
  void ShowErrorBox(const Bytes& message) override { log.push_back("error:" + message); }
  void RequestEnd() override { log.push_back("end"); }
  void RequestEndStopped() override { log.push_back("end stopped"); }
  // Runs the search in place; `stopAfterBytes` bytes into it, the user
  // presses the button.
  void RunSearch(SearchProgress& progress, const std::function<void()>& search) override;

  std::function<void()> onClipboard;  // once the clipboard has taken a report
  std::string clipboard = "(before)";
  std::string unicode;  // the Unicode form beside it, as UTF-16LE
  bool clipboardLocked = false;
  // The user presses the progress window's button once a run has read this
  // many bytes (checked at each read of the files).
  std::uint64_t stopAfterBytes = UINT64_MAX;
  void FileRead() {
    if (running != nullptr && running->Take().bytesRead >= stopAfterBytes) running->RequestStop();
  }
  SearchProgress* running = nullptr;
  std::vector<SearchProgress::Snapshot> seen;  // at each run's end, or its stop
  const Texts* texts = nullptr;
  std::vector<std::string> log;
};

class Start final : public Environment {
 public:
  std::vector<Bytes> Arguments() override { return arguments; }
  Bytes SettingsFilePath() override { return settingsPath; }

  std::vector<Bytes> arguments;
  Bytes settingsPath = "C:\\Tools\\lodwen.ini";
};

class Held final : public HeldSettings {
 public:
  SearchSettings Get() const override { return settings; }
  void Set(const SearchSettings& s) override { settings = s; }
  SearchSettings settings;
};

// Everything together, wired to one set of texts.
struct World {
  explicit World(const Texts& t = Utf8Texts()) : texts(t), files(t) {
    screen.texts = &t;
    files.onRead = [this] { screen.FileRead(); };
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  Host host() { return Host{start, files, profile, screen, texts}; }
  // A host whose batch run treats the files' encodings so.
  Host host(FileEncodings encodings, TextEncoding own) {
    return Host{start, files, profile, screen, texts, {encodings, own, &converter}};
  }

  const Texts& texts;
  Converter converter;
  Files files;
  Profile profile;
  Screen screen;
  Start start;
  Held held;
};

}  // namespace lodwen::fake
