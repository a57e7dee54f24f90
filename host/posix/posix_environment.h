// How the program was started on a POSIX desktop: its arguments, taken as
// bytes exactly as the shell passed them, and where its settings live.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/host.h"

namespace lodwen {

// The settings file: "lodwen.ini" beside the executable when such a file
// exists (a portable copy keeps its settings with it), otherwise
// lodwen/lodwen.ini under the XDG configuration directory: XDG_CONFIG_HOME
// when it is set to an absolute path, else ~/.config.
Bytes ChooseSettingsPath(const Bytes& executablePath, bool besideExists,
                         const std::optional<Bytes>& xdgConfigHome, const Bytes& home);

class PosixEnvironment final : public Environment {
 public:
  PosixEnvironment(std::vector<Bytes> arguments, Bytes executablePath)
      : arguments_(std::move(arguments)), executablePath_(std::move(executablePath)) {}
  std::vector<Bytes> Arguments() override { return arguments_; }
  Bytes SettingsFilePath() override;

 private:
  std::vector<Bytes> arguments_;
  Bytes executablePath_;
};

}  // namespace lodwen
