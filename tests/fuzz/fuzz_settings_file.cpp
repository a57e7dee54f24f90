// The settings file through the real POSIX profile store: whatever bytes the
// file holds, loading never fails; saving then loading gives back what was
// saved (for keys the format can keep); and a save changes nothing but the
// lines of the settings' keys, adding only what it must.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/texts.h"
#include "fuzz_check.h"
#include "fuzz_setup.h"
#include "host/posix/ini_profile.h"
#include "settings/settings_file.h"

namespace {

using lodwen::fuzz::PrintBytes;
using lodwen::fuzz::Require;

// The UTF-8 byte-order mark; only the first line of a file may begin with it, so only that line
// has it stripped before its key is read.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Set once in LLVMFuzzerInitialize; every run writes the same settings file, so each run starts
// from the bytes it writes itself.
std::string directory;
std::string settingsPath;

// The file has to go first: rmdir only removes an empty directory.
void RemoveScratch() {
  ::unlink(settingsPath.c_str());
  ::rmdir(directory.c_str());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Truncating means a shorter input leaves none of the previous run's bytes behind.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads in binary so that CR bytes survive for the byte-exact comparisons.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Line {
  std::string content;
  std::string terminator;  // CR LF, CR, LF, or nothing at the end of the file
};

// Splits at CR, LF or CR LF, each taken as one terminator; LF CR counts as two. For example,
// "a\n\rb" gives ("a", LF), ("", CR), ("b", nothing). Empty input gives no lines.
std::vector<Line> Lines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t stop = at;
    while (stop < bytes.size() && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
    std::size_t next = stop;
    if (next < bytes.size() && bytes[next] == '\r') ++next;
    if (next < bytes.size() && bytes[next] == '\n') ++next;
    lines.push_back(
        {std::string(bytes.substr(at, stop - at)), std::string(bytes.substr(stop, next - stop))});
    at = next;
  }
  return lines;
}

// Strips only spaces and tabs, not other control bytes.
std::string_view Unblanked(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII capitals only. KeyOf compares the folded text with the names as they stand, so a
// name holding a capital could never match.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Which of the settings' keys a line could set (any letter case, any section), or
// empty: a superset of the lines a save may rewrite.
std::string_view KeyOf(std::string_view content, bool first) {
  // Only the file's first line may carry the mark; a mark on a later line stays part of the text.
  if (first && content.substr(0, kBom.size()) == kBom) content.remove_prefix(kBom.size());
  const std::string_view text = Unblanked(content);
  // Built once: the key's name, then every flag's name.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all{lodwen::kKeyName};
    for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) all.push_back(flag.name);
    return all;
  }();
  for (std::string_view name : names) {
    // The text must run past the name, so a line holding just the name never counts.
    if (text.size() <= name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) same = same && Lower(text[i]) == name[i];
    // Blanks may sit between the name and '='. For a name "abc", "  ABC \t= 1" matches, but
    // "abcd=1" does not, because "d" follows the name.
    if (same && Unblanked(text.substr(name.size())).substr(0, 1) == "=") return name;
  }
  return {};
}

// Keys a save cannot give back unchanged: too long for the buffer, holding CR, LF or NUL, with
// blanks at either end, or wrapped in a matching pair of quotes.
bool CanKeep(const std::string& key) {
  if (key.size() > lodwen::kProfileBufferSize - 1) return false;
  if (key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  if (!key.empty() && (Unblanked(key).size() != key.size())) return false;
  if (key.size() >= 2 && key.front() == key.back() && (key.front() == '"' || key.front() == '\''))
    return false;
  return true;
}

// Sorts each version's lines into key lines, "[main]" headers and all others. The others must
// match one to one, in order; key lines are counted by their content as a net change.
void CheckOnlyKeyLinesChanged(const std::string& before, const std::string& after,
                              const lodwen::SearchSettings& saved) {
  Require((before.substr(0, 3) == kBom) == (after.substr(0, 3) == kBom),
          "a byte-order mark is kept, and none is added");
  const std::vector<Line> old = Lines(before);
  const std::vector<Line> now = Lines(after);
  std::vector<Line> oldKept, nowKept;
  // A negative count is a line a save removed, a positive one a line it added.
  std::map<std::string, int> keyLines;  // content -> count in `now` less count in `old`
  // Headers after the save less headers before it.
  int addedHeaders = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (!KeyOf(old[i].content, i == 0).empty()) {
      --keyLines[old[i].content];
    } else if (old[i].content == "[main]") {
      --addedHeaders;
    } else {
      oldKept.push_back(old[i]);
    }
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (!KeyOf(now[i].content, i == 0).empty()) {
      ++keyLines[now[i].content];
    } else if (now[i].content == "[main]") {
      ++addedHeaders;
    } else {
      nowKept.push_back(now[i]);
    }
  }
  Require(addedHeaders == 0 || addedHeaders == 1, "a save adds at most one section header");
  Require(oldKept.size() == nowKept.size(), "a save keeps every other line");
  for (std::size_t i = 0; i < oldKept.size(); ++i) {
    Require(oldKept[i].content == nowKept[i].content, "a save keeps every other line's bytes");
    // Only the last kept line, if it had no terminator before, may gain a CR LF.
    const bool endedNow =
        oldKept[i].terminator.empty() && i + 1 == oldKept.size() && nowKept[i].terminator == "\r\n";
    Require(oldKept[i].terminator == nowKept[i].terminator || endedNow,
            "a save keeps line ends, only ending an unterminated last line");
  }
  // Lines gone are at most one per key; lines new are exactly what was saved.
  std::string keyValue =
      saved.key.substr(0, saved.key.find_first_of(std::string_view("\r\n\0", 3)));
  // The exact line a save writes for each key: the key cut at its first CR, LF or NUL, and each
  // flag as "=1" or "=0".
  std::map<std::string_view, std::string> written = {
      {lodwen::kKeyName, std::string(lodwen::kKeyName) + "=" + keyValue}};
  for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) {
    written[flag.name] = std::string(flag.name) + (saved.*flag.member ? "=1" : "=0");
  }
  std::map<std::string_view, int> gone;
  for (const auto& [content, change] : keyLines) {
    // A mark at the line's start is passed as if it were the first line, so KeyOf strips it and
    // still finds the name.
    const std::string_view name = KeyOf(content, content.substr(0, 3) == kBom);
    if (change < 0) {
      // Removed lines add up per name across different contents, so two old lines for one key fail
      // here.
      gone[name] -= change;
      Require(gone[name] <= 1, "a save rewrites at most one line per key");
    } else if (change > 0) {
      std::string_view text = content;
      if (text.substr(0, 3) == kBom) text.remove_prefix(3);
      // A new line must appear once and equal its key's written entry, ignoring a leading mark.
      Require(change == 1 && written.at(name) == text, "a save adds only the saved entries");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Uses /dev/shm when it is writable, otherwise /tmp.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/lodwen-fuzz-XXXXXX";
  // mkdtemp fills in the XXXXXX in place; without a scratch directory no run can work, so this
  // aborts.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  directory = pattern;
  settingsPath = directory + "/lodwen.ini";
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // One bit for each setting's flag in the low bits, then the key's length.
  lodwen::SearchSettings saved;
  // Bit 0 also picks a key of up to 3000 bytes, long enough to pass the profile buffer's size and
  // exercise CanKeep's first rule.
  const unsigned flags = lodwen::fuzz::ConsumeFlags(input, saved);
  saved.key = (flags & 1) != 0 ? input.ConsumeRandomLengthString(3000)
                               : input.ConsumeRandomLengthString(40);
  // Whatever bytes are left become the file as it stood before the save.
  const std::string before = input.ConsumeRemainingBytesAsString();
  WriteFile(settingsPath, before);

  const lodwen::Texts& texts = lodwen::Utf8Texts();
  lodwen::SearchSettings loaded;
  try {
    // Each step below uses its own new store.
    lodwen::IniProfileStore profile;
    loaded = lodwen::LoadSettings(settingsPath, profile);
  } catch (...) {
    lodwen::fuzz::Fail("loading never fails");
  }
  // Whatever the file held, a loaded key stays shorter than the buffer.
  Require(loaded.key.size() < lodwen::kProfileBufferSize, "a loaded key fits its buffer");

  try {
    lodwen::IniProfileStore profile;
    lodwen::SaveSettings(settingsPath, saved, profile, texts.cannotWrite);
  } catch (const lodwen::Error& error) {
    PrintBytes("error", error.what());
    lodwen::fuzz::Fail("saving into a writable file succeeds");
  }
  const std::string after = ReadFile(settingsPath);

  lodwen::IniProfileStore profile;
  const lodwen::SearchSettings reloaded = lodwen::LoadSettings(settingsPath, profile);
  for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) {
    Require(reloaded.*flag.member == saved.*flag.member, "the saved flags load back");
  }
  // Only keys the format can keep must round-trip; the flags must always come back.
  if (CanKeep(saved.key) && reloaded.key != saved.key) {
    PrintBytes("saved key", saved.key);
    PrintBytes("loaded key", reloaded.key);
    PrintBytes("file", after);
    lodwen::fuzz::Fail("the saved key loads back");
  }
  CheckOnlyKeyLinesChanged(before, after, saved);

  lodwen::IniProfileStore again;
  // A second save of the same settings through a fresh store must leave the file byte for byte as
  // the first save did.
  lodwen::SaveSettings(settingsPath, saved, again, texts.cannotWrite);
  Require(ReadFile(settingsPath) == after, "saving the same settings again changes nothing");
  return 0;
}
