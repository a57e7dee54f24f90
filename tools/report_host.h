// The host operations that lodwen-report needs, for the platform it is built for.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "host/texts.h"

#if defined(_WIN32)
#include "host/win32/win32_console.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_profile.h"
#else
#include "host/posix/ini_profile.h"
#include "host/posix/posix_files.h"
#endif

namespace lodwen {

class ReportHost {
 public:
#if defined(_WIN32)
  // The command line as Lodwen splits it, program name first, in place of
  // the C runtime's argv; standard output made binary.
  static std::vector<std::string> CommandLine(int, char**) {
    UseBinaryStandardOutput();
    return Win32CommandLine();
  }
  static std::string SettingsFile(const std::string& path) {
    return AbsolutePath(path);
  }
  const Texts& texts() const {
    return Cp932Texts();
  }
  FileSystem& files() {
    return files_;
  }
  ProfileStore& profile() {
    return profile_;
  }

 private:
  Win32FileSystem files_{Cp932Texts()};
  Win32ProfileStore profile_;
#else
  static std::vector<std::string> CommandLine(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
  }
  static std::string SettingsFile(const std::string& path) {
    return path;
  }
  const Texts& texts() const {
    return Utf8Texts();
  }
  FileSystem& files() {
    return files_;
  }
  ProfileStore& profile() {
    return profile_;
  }

 private:
  PosixFileSystem files_{Utf8Texts()};
  IniProfileStore profile_;
#endif
};

}  // namespace lodwen
