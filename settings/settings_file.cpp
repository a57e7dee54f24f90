#include "settings/settings_file.h"

#include "settings/ini_document.h"

namespace lodwen {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits to the end of `text`, within 32 bits: unsigned for hexadecimal
// (so "$FFFFFFFF" is -1), signed for decimal.
std::optional<std::int32_t> Digits(std::string_view text, bool hex, bool negative) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (!hex && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
  auto bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

bool ReadFlag(const std::string& path, std::string_view key, ProfileStore& profile) {
  const std::string text = profile.ReadString(path, std::string(kSettingsSection), std::string(key),
                                              "", kProfileBufferSize);
  return ParseProfileInteger(text).value_or(0) != 0;
}

}  // namespace

std::string SettingsPathBeside(std::string_view executablePath, std::string_view separators,
                               LeadBytePredicate isLead) {
  std::string path(executablePath.substr(0, LastSeparator(executablePath, separators, isLead)));
  path += kSettingsFileName;
  return path;
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return Digits(text.substr(2), true, false);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    return Digits(text.substr(1), true, negative);
  }
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
    return Digits(text.substr(2), true, negative);
  }
  return Digits(text, false, negative);
}

SearchSettings LoadSettings(const std::string& path, ProfileStore& profile) {
  SearchSettings settings;
  settings.key = profile.ReadString(path, std::string(kSettingsSection), std::string(kKeyName), "",
                                    kProfileBufferSize);
  for (const FlagSetting& flag : kFlagSettings) {
    settings.*flag.member = ReadFlag(path, flag.name, profile);
  }
  return settings;
}

void SaveSettings(const std::string& path, const SearchSettings& settings, ProfileStore& profile,
                  std::string_view cannotWrite) {
  const std::string section(kSettingsSection);
  try {
    // The key is cut here rather than by each host: the Windows profile
    // functions would write a CR or LF as it stands, and the line after it
    // would become keys of [main].
    profile.WriteString(path, section, std::string(kKeyName),
                        std::string(OneLineValue(settings.key)));
    for (const FlagSetting& flag : kFlagSettings) {
      profile.WriteString(path, section, std::string(flag.name), settings.*flag.member ? "1" : "0");
    }
    profile.Flush(path);
  } catch (const Error&) {
    throw Error(WithArgument(cannotWrite, path));
  }
}

}  // namespace lodwen
