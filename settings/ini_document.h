// A profile (INI) file held as its own bytes. Reading follows what the
// Windows profile functions accept from a hand-edited file; writing changes
// only the line of the key it sets, so every other byte survives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lodwen {

// What of a value a profile file can hold: everything before its first CR,
// LF or NUL. Whatever writes a value cuts it here first, so that no value can
// end its own line and add lines (keys, sections) after it.
std::string_view OneLineValue(std::string_view value);

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string bytes) : bytes_(std::move(bytes)) {}

  const std::string& bytes() const { return bytes_; }

  // The value of the first `key` in the first `section` of that name (both
  // without regard to ASCII letter case), trimmed and unquoted.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces that key's line, or adds the key at the end of its section, or
  // adds the section at the end of the file. The value is cut by
  // OneLineValue so that it can never break the file's lines.
  void Set(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::string bytes_;
};

}  // namespace lodwen
