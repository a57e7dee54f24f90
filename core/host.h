// What the portable core asks of the system it runs on. Each platform
// (Win32, GTK on POSIX, the in-memory fake of the tests) implements these;
// the core never sees a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_buffer.h"
#include "core/progress.h"
#include "core/text_encoding.h"

namespace lodwen {

// Text is raw 8-bit bytes. The search compares bytes; only where a program
// hands text to a Unicode world (the Linux clipboard, the Windows clipboard's
// Unicode form) is it converted, through the host's TextConverter.
using Bytes = std::string;

// Every failure carries the text that the user is shown.
class Error : public std::runtime_error {
 public:
  explicit Error(const Bytes& message) : std::runtime_error(message) {}
};

// Replaces the first "%s" of a fixed message by `argument`.
Bytes WithArgument(std::string_view message, std::string_view argument);

// An open input file, read front to back.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Fills up to `capacity` bytes of `buffer`; 0 means the end of the file.
  // A failed read throws Error.
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;

  // A large file is searched in parts side by side when its reader can read
  // at any offset from several threads at once. Such a reader gives the
  // file's size here (0 when it cannot, the default); a search that reads
  // by ReadAt then never calls Read.
  virtual std::uint64_t SizeForReadAt() { return 0; }
  // Fills up to `capacity` bytes of `buffer` from `offset`; 0 means the end
  // of the file. Safe to call from any thread. A failed read throws Error.
  virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity);
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The stored name of the first directory entry that `argument` denotes
  // (taken as a pattern). Throws the file-open error naming the argument when
  // nothing matches.
  virtual Bytes LookupEntryName(const Bytes& argument) = 0;
  // Where the system's name holds characters that the program's own encoding
  // cannot spell, LookupEntryName gives a stand-in (the report's bytes must
  // stay in that encoding); this is then the name it last found for
  // `argument` as it really is, in UTF-8, for the report's Unicode forms.
  // Empty when the entry name is exact, as it always is on a byte host.
  virtual Bytes ExactEntryName(const Bytes& argument) const {
    static_cast<void>(argument);
    return Bytes();
  }
  // Where the entry is read from: the argument's directory part and the
  // entry name, joined by this host's path rule.
  virtual Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const = 0;
  // Opens a regular file for reading, never blocking; throws the file-open
  // error naming `loadPath` when that cannot be done.
  virtual std::unique_ptr<FileReader> Open(const Bytes& loadPath) = 0;
  // Whether these calls may come from several threads at once (each reader
  // still read by one thread at a time), so that a batch's next files can be
  // fetched while one is searched. A file system that does not say so is
  // only ever called from the search's thread.
  virtual bool ServesManyThreads() const { return false; }
};

// Whether the calling thread fetches a batch's files ahead of its search.
// What fails there is never shown (the search makes that call again at its
// turn), so a host keeps nothing for its error box from such a thread.
bool FetchingAhead();
// Marks the calling thread, for the rest of its life, as one that does.
void MarkFetchingAhead();

// A monotonic clock, in microseconds from any fixed moment, by which a batch
// tells whether its files come slowly. Each platform defines it beside its
// FileSystem, through the system's own counter (on Windows the C runtime's
// clock would import narrow-text calls).
std::uint64_t MonotonicMicroseconds();

// The system's own converters between the text encodings (iconv, the Windows
// code-page functions): no table of our own decides what a byte means.
class TextConverter {
 public:
  virtual ~TextConverter() = default;
  // Appends `text`, converted from `from` to `to`, to `out` and returns true
  // when every character of it decodes and has a form in `to`; otherwise
  // returns false with `out` as it was. Strict: nothing is replaced or
  // approximated. Called on one thread at a time.
  virtual bool Convert(std::string_view text, TextEncoding from, TextEncoding to, Bytes& out) = 0;
};

// Profile (INI) files, as the Windows profile functions present them.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // The value of `key` in `section`, or `fallback`, cut to what fits in a
  // buffer of `bufferSize` bytes with its terminating NUL. Never fails.
  virtual Bytes ReadString(const Bytes& file, const Bytes& section, const Bytes& key,
                           const Bytes& fallback, std::size_t bufferSize) = 0;
  // Throws Error (with any text) when the value cannot be written.
  virtual void WriteString(const Bytes& file, const Bytes& section, const Bytes& key,
                           const Bytes& value) = 0;
  // Makes every write so far reach the file; throws Error when it cannot.
  virtual void Flush(const Bytes& file) = 0;
};

// The exit status of a run the user stopped: nothing was put on the
// clipboard. (The program otherwise ends with 0.)
inline constexpr int kStoppedExitStatus = 2;

// The user-facing operations of the run control.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Replaces the clipboard's contents by `text`, which it takes over (a
  // report may be most of the memory in use); throws the clipboard error
  // and leaves the clipboard alone when it cannot be opened. Where the old
  // contents are discarded before the text goes in and the text is then
  // refused, throws "結果をクリップボードに格納できません" instead.
  virtual void PutClipboardText(ByteBuffer text) = 0;
  // The same, for a clipboard that keeps a Unicode form beside the text:
  // `utf16le` is the text as UTF-16LE, without a terminator. The default
  // offers the text alone.
  virtual void PutClipboardTextAndUnicode(ByteBuffer text, ByteBuffer utf16le) {
    static_cast<void>(utf16le);
    PutClipboardText(std::move(text));
  }
  // Modal; returns when the user has dismissed it.
  virtual void ShowNotice(const Bytes& message) = 0;
  // Modal; `message` is shown exactly as given.
  virtual void ShowErrorBox(const Bytes& message) = 0;
  // Asks the message loop to finish once the running handler returns.
  virtual void RequestEnd() = 0;
  // The same, the program then ending with kStoppedExitStatus.
  virtual void RequestEndStopped() = 0;
  // Runs a batch run's `search` and returns what it returns or throws. A
  // desktop runs it off the window's thread and, when it is still running
  // after a moment, shows how far `progress` has got, with a button that
  // asks `progress` to stop it; a stopped search throws Cancelled. Either
  // way the progress window is gone when this returns. The default runs
  // the search in place, showing nothing.
  virtual void RunSearch(SearchProgress& progress, const std::function<void()>& search) {
    static_cast<void>(progress);
    search();
  }
};

}  // namespace lodwen

namespace lodwen {

// The running executable's full path as the system gives it (on Linux with
// symbolic links resolved); empty when the system does not say. Each
// platform defines it beside its Environment.
Bytes ExecutablePath();

// Where the run control learns how it was started.
class Environment {
 public:
  virtual ~Environment() = default;
  // The command-line arguments after the program's own name.
  virtual std::vector<Bytes> Arguments() = 0;
  // Where the settings file lives on this host.
  virtual Bytes SettingsFilePath() = 0;
};

}  // namespace lodwen
