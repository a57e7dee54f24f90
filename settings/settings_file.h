#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/paths.h"
#include "settings/search_settings.h"

namespace lodwen {

inline constexpr std::string_view kSettingsFileName = "lodwen.ini";
inline constexpr std::string_view kSettingsSection = "main";
// The key is read through a buffer of this size, its terminating NUL included.
inline constexpr std::size_t kProfileBufferSize = 2048;

// "lodwen.ini" in the directory of `executablePath`: the path cut after its
// last separator (kept), whatever the executable itself is called.
std::string SettingsPathBeside(std::string_view executablePath, std::string_view separators,
                               LeadBytePredicate isLead);

// A profile value read as a whole number: "0x"/"0X" followed by hexadecimal
// digits, or blanks, a sign, and decimal digits or hexadecimal ones after
// "$", "x", "X" or "0x". Nothing else may follow, and the number must fit in
// 32 bits; anything else has no value.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

// Never fails: what is missing or unreadable takes its default.
SearchSettings LoadSettings(const std::string& path, ProfileStore& profile);

// Writes the keyword (cut at its first CR, LF or NUL: OneLineValue), then
// each of kFlagSettings in its order, then flushes; throws
// "%s に書き込めません" naming `path` at the first step that fails.
void SaveSettings(const std::string& path, const SearchSettings& settings, ProfileStore& profile,
                  std::string_view cannotWrite);

}  // namespace lodwen
