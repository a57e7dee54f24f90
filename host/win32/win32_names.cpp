#include "host/win32/win32_names.h"

#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

#include "core/lead_bytes.h"
#include "core/paths.h"

namespace lodwen::win32 {
namespace {

constexpr char kMarker[] = "\x81\x7F";

struct Kept {
  std::mutex lock;
  std::vector<std::wstring> names;                        // by a stand-in's number
  std::vector<std::pair<Bytes, std::wstring>> spellings;  // latest last
};

// A function-local static, made on first use.
Kept& kept() {
  static Kept instance;
  return instance;
}

// Code page 932's bytes for `wide` when they convert back to the very same
// UTF-16; false otherwise (a best fit, a default character, a lone surrogate).
// Named, never CP_ACP: the bytes are 932 whatever the system's code page;
// and WC_NO_BEST_FIT_CHARS with the question whether the default character
// was used, which Windows refuses for CP_UTF8, is allowed for 932.
bool ExactBytes(const wchar_t* wide, int size, Bytes& out) {
  out.clear();
  if (size == 0) return true;
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                    nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  if (WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide, size, out.data(), n, nullptr,
                          &usedDefault) != n ||
      usedDefault) {
    return false;
  }
  return FromCodePage(out) == std::wstring(wide, static_cast<std::size_t>(size));
}

// Where the marker begins, read character by character; npos when none.
std::size_t MarkerAt(const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The marker is only matched where a character begins. In "\x88\x81\x81\x7F" the lead byte
    // 0x88 takes the first 0x81 with it, so the marker is found at index 2.
    if (c == 0x81 && i + 1 < bytes.size() && bytes[i + 1] == kMarker[1]) return i;
    // A lead byte in the last place counts alone, so the loop never reads past the end.
    i += (IsCp932LeadByte(c) && i + 1 < bytes.size()) ? 2u : 1u;
  }
  return Bytes::npos;
}

}  // namespace

std::wstring FromCodePage(const Bytes& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(kCodePage932, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(kCodePage932, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

Bytes TypedBytes(const std::wstring& wide) {
  if (wide.empty()) return Bytes();
  // Flags 0 and no default character of our own: the best fit and the
  // code page's own "?" that a Japanese system's GetWindowTextA gives.
  const int size = static_cast<int>(wide.size());
  const int n =
      WideCharToMultiByte(kCodePage932, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return Bytes();
  Bytes out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCodePage932, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

Bytes Spelled(const std::wstring& wide) {
  Bytes out;
  Bytes one;
  for (std::size_t i = 0; i < wide.size();) {
    const bool pair =
        IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() && IS_LOW_SURROGATE(wide[i + 1]);
    const int width = pair ? 2 : 1;
    // Each character is converted alone, so only characters the code page lacks become "?", and a
    // surrogate pair becomes a single "?". A lone surrogate fails ExactBytes and becomes "?".
    out += ExactBytes(wide.data() + i, width, one) ? one : Bytes("?");
    i += static_cast<std::size_t>(width);
  }
  return out;
}

Bytes NameBytes(const std::wstring& wide) {
  Bytes exact;
  if (ExactBytes(wide.data(), static_cast<int>(wide.size()), exact)) return exact;
  Kept& k = kept();
  const std::lock_guard<std::mutex> hold(k.lock);
  std::size_t number = 0;
  while (number < k.names.size() && k.names[number] != wide) ++number;
  if (number == k.names.size()) k.names.push_back(wide);
  return Spelled(wide) + kMarker + std::to_string(number);
}

bool IsStandIn(const Bytes& bytes) {
  return MarkerAt(bytes) != Bytes::npos;
}

std::wstring WideName(const Bytes& bytes) {
  const std::size_t at = MarkerAt(bytes);
  if (at == Bytes::npos) return FromCodePage(bytes);
  // stoul throws when no digits follow the marker, and at() throws for a number this process never
  // kept.
  const std::size_t number = std::stoul(bytes.substr(at + 2));
  Kept& k = kept();
  const std::lock_guard<std::mutex> hold(k.lock);
  return k.names.at(number);
}

Bytes SpelledName(const Bytes& bytes) {
  const std::size_t at = MarkerAt(bytes);
  return at == Bytes::npos ? bytes : bytes.substr(0, at);
}

std::wstring LongPathForm(const std::wstring& path) {
  // A path that already begins with "\\?\" is returned as it is.
  if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  full.resize(got);
  return ExtendedLengthPath(full);
}

void NoteSpelledName(const Bytes& spelled, const std::wstring& wide) {
  Kept& k = kept();
  const std::lock_guard<std::mutex> hold(k.lock);
  k.spellings.emplace_back(spelled, wide);
}

bool NotedName(const Bytes& spelled, std::wstring& wide) {
  Kept& k = kept();
  const std::lock_guard<std::mutex> hold(k.lock);
  // The search runs from the newest note, so a later note for the same "?" form wins.
  for (auto it = k.spellings.rbegin(); it != k.spellings.rend(); ++it) {
    if (it->first != spelled) continue;
    wide = it->second;
    return true;
  }
  return false;
}

bool ExactMessage(const Bytes& message, std::wstring& wide) {
  Kept& k = kept();
  const std::lock_guard<std::mutex> hold(k.lock);
  for (auto it = k.spellings.rbegin(); it != k.spellings.rend(); ++it) {
    // Only the first place where that form occurs is replaced, and the text around it is converted
    // from code page 932.
    const std::size_t at = message.find(it->first);
    if (at == Bytes::npos) continue;
    wide = FromCodePage(message.substr(0, at)) + it->second +
           FromCodePage(message.substr(at + it->first.size()));
    return true;
  }
  return false;
}

}  // namespace lodwen::win32
