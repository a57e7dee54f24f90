#include "core/paths.h"

namespace lodwen {
namespace {

constexpr std::string_view kWindowsSeparators = "\\/:";

bool IsSlash(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::size_t LastSeparator(std::string_view path, std::string_view separators,
                          LeadBytePredicate isLead) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (isLead(c) && i + 1 < path.size()) {
      ++i;  // the second byte belongs to the character, whatever its value
      continue;
    }
    if (separators.find(static_cast<char>(c)) != std::string_view::npos) last = i + 1;
  }
  return last;
}

std::string WindowsDirectoryPart(std::string_view argument, LeadBytePredicate isLead) {
  std::size_t i = LastSeparator(argument, kWindowsSeparators, isLead);
  // Drop the trailing slash unless the byte before it is itself a separator
  // (a drive's "C:\" or a doubled slash), which keeps the root's own slash.
  if (i > 1 && IsSlash(argument[i - 1]) &&
      LastSeparator(argument.substr(0, i - 1), kWindowsSeparators, isLead) != i - 1) {
    --i;
  }
  return std::string(argument.substr(0, i));
}

std::string WindowsLoadPath(std::string_view argument, std::string_view entryName,
                            LeadBytePredicate isLead) {
  std::string path = WindowsDirectoryPart(argument, isLead);
  if (path.empty()) return std::string(entryName);
  if (!(path.size() == 1 && IsSlash(path[0]))) path += '\\';
  path += entryName;
  return path;
}

std::string PosixLoadPath(std::string_view argument, std::string_view entryName) {
  const auto slash = argument.rfind('/');
  std::string path(slash == std::string_view::npos ? std::string_view()
                                                   : argument.substr(0, slash + 1));
  path += entryName;
  return path;
}

std::wstring ExtendedLengthPath(std::wstring_view fullPath) {
  const std::wstring_view extended = L"\\\\?\\";
  // "\\.\" and "\\?\" name the same device namespace, but only "\\?\" is
  // taken unparsed at any length; the parsing was done in making the path full.
  const bool device = fullPath.size() >= 4 && fullPath.substr(0, 2) == L"\\\\" &&
                      (fullPath[2] == L'.' || fullPath[2] == L'?') && fullPath[3] == L'\\';
  if (device) return std::wstring(extended) + std::wstring(fullPath.substr(4));
  if (fullPath.substr(0, 2) == L"\\\\") {
    return std::wstring(extended) + L"UNC\\" + std::wstring(fullPath.substr(2));
  }
  return std::wstring(extended) + std::wstring(fullPath);
}

}  // namespace lodwen
