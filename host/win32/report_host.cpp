// lodwen-report's host on Windows: the command line split as Lodwen splits
// it (not the C runtime's argv), code page 932 texts, binary standard output.
#include "host/report_host.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>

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

std::optional<std::string> ReportHost::ReadList(const std::string& file) {
  std::FILE* in = stdin;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(nullptr, &std::fclose);
  if (file == "-") {
    // Text mode would fold CR LF and stop at the first ^Z.
    _setmode(_fileno(stdin), _O_BINARY);
  } else {
    opened.reset(std::fopen(file.c_str(), "rb"));
    if (!opened) return std::nullopt;
    in = opened.get();
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
    bytes.append(chunk, got);
    if (got < sizeof chunk) {
      if (std::ferror(in)) return std::nullopt;
      return bytes;
    }
  }
}

ReportHost::ReportHost()
    : parts_(std::make_unique<Parts>()),
      texts_(&Cp932Texts()),
      encoding_(TextEncoding::kCp932),
      files_(&parts_->files),
      converter_(&parts_->converter),
      profile_(&parts_->profile) {}
ReportHost::~ReportHost() = default;

}  // namespace lodwen
