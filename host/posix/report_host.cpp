// lodwen-report's host on POSIX systems: argv as given, UTF-8 texts.
#include "tools/report_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#include "host/posix/descriptor.h"
#include "host/posix/huge_page_blocks.h"
#include "host/posix/iconv_converter.h"
#include "host/posix/ini_profile.h"
#include "host/posix/large_pipe.h"
#include "host/posix/posix_files.h"

namespace lodwen {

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

namespace {

// Hands the report's pages to the pipe instead of copying them into it:
// the reader then copies each byte once, from the report itself. Only pages
// that nothing writes to again may be handed over, as the pipe reads them
// when its reader gets to them, perhaps after this program has ended; a
// block of its own mappings is such (the report is written out last, and
// its pages are unmapped, never reused, when it goes). Returns the bytes
// handed over; the caller writes the rest, which covers every refusal.
std::size_t SpliceToPipe(int fd, std::string_view bytes) {
  if (!InHugePageBlock(bytes.data(), bytes.size())) return 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    iovec piece{const_cast<char*>(bytes.data() + done), bytes.size() - done};
    const ssize_t handed = ::vmsplice(fd, &piece, 1, 0);
    if (handed < 0 && errno == EINTR) continue;
    if (handed <= 0) break;
    done += static_cast<std::size_t>(handed);
  }
  return done;
}

}  // namespace

bool ReportHost::WriteOut(std::string_view bytes) {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode)) {
    EnlargePipeFor(STDOUT_FILENO, bytes.size());
    bytes.remove_prefix(SpliceToPipe(STDOUT_FILENO, bytes));
  }
  return WriteAll(STDOUT_FILENO, bytes);
}

ReportHost::ReportHost() : parts_(std::make_unique<Parts>()) {
  UseHugePageBlocks();
}
ReportHost::~ReportHost() = default;

const Texts& ReportHost::texts() const {
  return Utf8Texts();
}
TextEncoding ReportHost::encoding() const {
  return TextEncoding::kUtf8;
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
