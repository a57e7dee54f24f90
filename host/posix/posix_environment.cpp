#include "host/posix/posix_environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/paths.h"
#include "settings/settings_file.h"

namespace lodwen {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HomeDirectory() {
  if (auto home = Variable("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/";
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

Bytes ChooseSettingsPath(const Bytes& executablePath, bool besideExists,
                         const std::optional<Bytes>& xdgConfigHome, const Bytes& home) {
  if (besideExists) return SettingsPathBeside(executablePath, "/", NoLeadBytes);
  // Relative values are to be ignored, as the base-directory rules say.
  std::string base;
  if (xdgConfigHome && !xdgConfigHome->empty() && xdgConfigHome->front() == '/') {
    base = WithoutTrailingSlashes(*xdgConfigHome);
  } else {
    base = WithoutTrailingSlashes(home);
    if (base == "/") base.clear();
    base += "/.config";
  }
  if (base == "/") base.clear();
  return base + "/lodwen/" + std::string(kSettingsFileName);
}

// /proc/self/exe, which names the file with symbolic links resolved.
Bytes ExecutablePath() {
  Bytes path(4096, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

Bytes PosixEnvironment::SettingsFilePath() {
  const bool beside = !executablePath_.empty() &&
                      IsRegularFile(SettingsPathBeside(executablePath_, "/", NoLeadBytes));
  return ChooseSettingsPath(executablePath_, beside, Variable("XDG_CONFIG_HOME"), HomeDirectory());
}

}  // namespace lodwen
