// lodwen-report's host on Windows: the command line split as Lodwen splits
// it (not the C runtime's argv), code page 932 texts, binary standard output.
#include "tools/report_host.h"

#include <cstdio>

#include "host/win32/win32_console.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_profile.h"
#include "host/win32/win32_unicode.h"

namespace lodwen {

struct ReportHost::Parts {
  Win32FileSystem files{Cp932Texts()};
  Win32ProfileStore profile;
  Win32TextConverter converter;
};

std::vector<std::string> ReportHost::CommandLine(int, char**) {
  UseBinaryStandardOutput();
  return Win32CommandLine();
}

std::string ReportHost::SettingsFile(const std::string& path) {
  return AbsolutePath(path);
}

bool ReportHost::WriteOut(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

ReportHost::ReportHost() : parts_(std::make_unique<Parts>()) {}
ReportHost::~ReportHost() = default;

const Texts& ReportHost::texts() const {
  return Cp932Texts();
}
TextEncoding ReportHost::encoding() const {
  return TextEncoding::kCp932;
}
TextConverter& ReportHost::converter() {
  return parts_->converter;
}
FileSystem& ReportHost::files() {
  return parts_->files;
}
ProfileStore& ReportHost::profile() {
  return parts_->profile;
}

}  // namespace lodwen
