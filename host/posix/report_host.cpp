// lodwen-report's host on POSIX systems: argv as given, UTF-8 texts.
#include "host/report_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "host/posix/descriptor.h"
#include "host/posix/huge_page_blocks.h"
#include "host/posix/iconv_converter.h"
#include "host/posix/ini_profile.h"
#include "host/posix/large_pipe.h"
#include "host/posix/posix_files.h"

namespace lodwen {

// The objects behind the host's interface pointers; the file system reports its errors with the
// UTF-8 texts.
struct ReportHost::Parts {
  PosixFileSystem files{Utf8Texts()};
  IniProfileStore profile;
  IconvConverter converter;
};

std::vector<std::string> ReportHost::CommandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string ReportHost::SettingsFile(const std::string& path) {
  return path;
}

bool ReportHost::WriteOut(std::string_view bytes) {
  struct stat out {};
  // On a pipe, the pipe is enlarged for the whole write and HandPagesToPipe consumes what prefix
  // it can; WriteAll sends the rest, or everything when output is a file or terminal.
  if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode)) {
    EnlargePipeFor(STDOUT_FILENO, bytes.size());
    bytes.remove_prefix(HandPagesToPipe(STDOUT_FILENO, bytes));
  }
  return WriteAll(STDOUT_FILENO, bytes);
}

void ReportHost::WriteError(std::string_view message) {
  std::string line(message);
  line += '\n';
  // Whatever stdio still buffers for stderr goes out first, so this message cannot overtake it.
  std::fflush(stderr);
  static_cast<void>(WriteAll(STDERR_FILENO, line));
}

std::optional<std::string> ReportHost::ReadList(const std::string& file) {
  Descriptor opened;
  int fd = STDIN_FILENO;
  // For "-", opened stays empty, so standard input is read but never closed here.
  if (file != "-") {
    opened.Reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened) return std::nullopt;
    fd = opened.get();
  }
  std::string bytes;
  if (!ReadAll(fd, bytes)) return std::nullopt;
  return bytes;
}

// parts_ is declared first, so it exists before the pointers into it are taken.
ReportHost::ReportHost()
    : parts_(std::make_unique<Parts>()),
      texts_(&Utf8Texts()),
      encoding_(TextEncoding::kUtf8),
      files_(&parts_->files),
      converter_(&parts_->converter),
      profile_(&parts_->profile) {
  UseHugePageBlocks();
}
ReportHost::~ReportHost() = default;

}  // namespace lodwen
