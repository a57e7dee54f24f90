#include "settings/ini_document.h"

namespace lodwen {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNewLine = "\r\n";

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

enum class Kind { kBlank, kComment, kSection, kKey, kOther };

struct Line {
  std::size_t start = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // its terminator, or the end of the file
  std::size_t end = 0;         // the byte after its terminator
  Kind kind = Kind::kBlank;
  std::string_view name;   // section or key name
  std::string_view value;  // key value, trimmed and unquoted
};

// Walks the file line by line, so that even a huge file costs no more memory
// than its own bytes.
class LineCursor {
 public:
  explicit LineCursor(std::string_view bytes)
      : bytes_(bytes), at_(bytes.substr(0, kBom.size()) == kBom ? kBom.size() : 0) {}

  bool Next(Line& line) {
    if (at_ >= bytes_.size()) return false;
    line = Line{};
    line.start = at_;
    std::size_t stop = at_;
    while (stop < bytes_.size() && bytes_[stop] != '\r' && bytes_[stop] != '\n') ++stop;
    line.contentEnd = stop;
    if (stop < bytes_.size() && bytes_[stop] == '\r') ++stop;
    if (stop < bytes_.size() && bytes_[stop] == '\n') ++stop;
    line.end = stop;
    at_ = stop;
    Classify(line, Trim(bytes_.substr(line.start, line.contentEnd - line.start)));
    return true;
  }

 private:
  static void Classify(Line& line, std::string_view text) {
    if (text.empty()) {
      line.kind = Kind::kBlank;
    } else if (text.front() == ';') {
      line.kind = Kind::kComment;
    } else if (const auto close = text.find(']'); text.front() == '[' && close != text.npos) {
      line.kind = Kind::kSection;
      line.name = Trim(text.substr(1, close - 1));
    } else if (const auto eq = text.find('='); eq != text.npos) {
      line.kind = Kind::kKey;
      line.name = Trim(text.substr(0, eq));
      std::string_view value = Trim(text.substr(eq + 1));
      if (value.size() >= 2 && value.front() == value.back() &&
          (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
      }
      line.value = value;
    } else {
      line.kind = Kind::kOther;
    }
  }

  std::string_view bytes_;
  std::size_t at_;
};

// Moves `cursor` past the first header of `section`; false when there is none.
bool SeekSection(LineCursor& cursor, std::string_view section, Line& header) {
  while (cursor.Next(header)) {
    if (header.kind == Kind::kSection && SameName(header.name, section)) return true;
  }
  return false;
}

}  // namespace

std::string_view OneLineValue(std::string_view value) {
  return value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  LineCursor cursor(bytes_);
  Line line;
  if (!SeekSection(cursor, section, line)) return std::nullopt;
  while (cursor.Next(line) && line.kind != Kind::kSection) {
    if (line.kind == Kind::kKey && SameName(line.name, key)) return std::string(line.value);
  }
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  value = OneLineValue(value);
  std::string entry(key);
  entry += '=';
  entry += value;

  LineCursor cursor(bytes_);
  Line line;
  if (!SeekSection(cursor, section, line)) {
    std::string added;
    if (!bytes_.empty() && bytes_.back() != '\n' && bytes_.back() != '\r') added += kNewLine;
    added += '[';
    added += section;
    added += ']';
    added += kNewLine;
    added += entry;
    added += kNewLine;
    bytes_ += added;
    return;
  }
  Line lastFilled = line;  // the section's last line that is not blank
  while (cursor.Next(line) && line.kind != Kind::kSection) {
    if (line.kind == Kind::kKey && SameName(line.name, key)) {
      bytes_.replace(line.start, line.contentEnd - line.start, entry);
      return;
    }
    if (line.kind != Kind::kBlank) lastFilled = line;
  }
  std::string added;
  if (lastFilled.end == lastFilled.contentEnd)
    added += kNewLine;  // the file's last line had no end
  added += entry;
  added += kNewLine;
  bytes_.insert(lastFilled.end, added);
}

}  // namespace lodwen
