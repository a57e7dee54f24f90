// Names between Windows' UTF-16 and the program's bytes, which are code
// page 932 on every system, whatever its ANSI code page (1252 on a Western
// Windows, 65001 with the UTF-8 option): every conversion here names 932.
//
// A name the code page spells exactly (converted without best fit or default
// character and back to the same UTF-16) is those bytes, as the ANSI calls
// would have seen it. Any other name becomes a stand-in: the name with `?`
// for each character the code page lacks, then a marker that no converted
// text contains (lead byte 0x81 before 0x7F, which is no character) and the
// number under which the process keeps the real name. Only this host reads
// stand-ins; the core carries them as any other bytes.
#pragma once

#include <string>

#include "core/host.h"

namespace lodwen::win32 {

constexpr unsigned kCodePage932 = 932;

// The bytes that stand for `wide`: exact where the code page allows.
Bytes NameBytes(const std::wstring& wide);
// The UTF-16 name that `bytes` stands for: the kept name of a stand-in, or
// the bytes converted from code page 932.
std::wstring WideName(const Bytes& bytes);
// What the user reads for `bytes` in the code page: a stand-in's `?` form.
Bytes SpelledName(const Bytes& bytes);
// True when `bytes` is a stand-in rather than the name itself.
bool IsStandIn(const Bytes& bytes);
// `wide` with `?` for every character (a surrogate pair is one) that the
// code page cannot spell exactly.
Bytes Spelled(const std::wstring& wide);

std::string Utf8(const std::wstring& wide);
std::wstring FromUtf8(const std::string& utf8);
// Code page 932 bytes as UTF-16 (texts, names, the key), on any system.
std::wstring FromCodePage(const Bytes& bytes);
// Text a user typed, in code page 932 as a Japanese system's GetWindowTextA
// gives it: best fit where 932 has one, "?" where it has none.
Bytes TypedBytes(const std::wstring& wide);

// A path the file functions accept at any length: a path of MAX_PATH or more
// characters is made absolute and given the "\\?\" form (which turns off
// the length limit along with the usual clean-up, so the clean-up is done
// first); a shorter path stays as it is.
std::wstring LongPathForm(const std::wstring& path);

// A message box's text: where `message` names a stand-in, the message in
// UTF-16 with the real name in its place; otherwise false.
bool ExactMessage(const Bytes& message, std::wstring& wide);
// Notes that messages naming `bytes` (a stand-in's `?` form) mean `wide`.
void NoteSpelledName(const Bytes& spelled, const std::wstring& wide);
// The real name noted for a "?" form; false when none was.
bool NotedName(const Bytes& spelled, std::wstring& wide);

}  // namespace lodwen::win32
