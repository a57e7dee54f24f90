// lodwen-report's host on Windows: the command line split as Lodwen splits
// it (not the C runtime's argv), code page 932 texts, binary standard output
// (UTF-16 to a console).
#include "host/report_host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/lead_bytes.h"
#include "host/win32/win32_console.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_names.h"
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

namespace {

// Bytes handed to the console at a time, cut between characters.
constexpr std::size_t kConsolePiece = 16384;

// Where a piece of at most kConsolePiece bytes from `at` ends, never inside
// a character of `page`.
std::size_t PieceEnd(std::string_view bytes, std::size_t at, UINT page) {
  const std::size_t limit = std::min(bytes.size(), at + kConsolePiece);
  if (limit == bytes.size()) return limit;
  if (page == CP_UTF8) {
    std::size_t end = limit;
    while (end > at + 1 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    return end;
  }
  std::size_t end = at;
  while (end < limit) {
    const std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
    if (end + width > limit) break;
    end += width;
  }
  return end > at ? end : limit;
}

// The report as UTF-16 through WriteConsoleW: a console reads bytes in its
// own code page (437, 850, 1252, 65001, ...), never in the report's. The
// report begins with its header, whose code page 932 bytes are no UTF-8, so
// its first bytes tell the UTF-8 text of --utf8 from the 932 one.
bool WriteConsoleText(HANDLE console, std::string_view bytes, UINT page) {
  std::wstring wide;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = PieceEnd(bytes, at, page);
    const int size = static_cast<int>(end - at);
    const int n = MultiByteToWideChar(page, 0, bytes.data() + at, size, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(page, 0, bytes.data() + at, size, wide.data(), n);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD put = 0;
      if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &put,
                         nullptr) ||
          put == 0) {
        return false;
      }
      done += put;
    }
    at = end;
  }
  return true;
}

// The standard handle `which` where it is a console; null where it is
// redirected (a file or a pipe) or missing.
HANDLE ConsoleOf(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

}  // namespace

// Redirected to a file or a pipe, the bytes go out as they are.
bool ReportHost::WriteOut(std::string_view bytes) {
  if (const HANDLE out = ConsoleOf(STD_OUTPUT_HANDLE)) {
    const UINT page = bytes.starts_with(Utf8Texts().reportHeader) ? CP_UTF8 : win32::kCodePage932;
    if (std::fflush(stdout) == 0 && WriteConsoleText(out, bytes, page)) return true;
    errno = EIO;
    return false;
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

// Messages are code page 932 bytes (the program's texts, names as the
// command line gave them); a console would read them in its own code page.
void ReportHost::WriteError(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fflush(stderr);
  if (const HANDLE err = ConsoleOf(STD_ERROR_HANDLE)) {
    if (WriteConsoleText(err, line, win32::kCodePage932)) return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> ReportHost::ReadList(const std::string& file) {
  std::FILE* in = stdin;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(nullptr, &std::fclose);
  if (file == "-") {
    // Text mode would fold CR LF and stop at the first ^Z.
    _setmode(_fileno(stdin), _O_BINARY);
  } else {
    // By its UTF-16 name: the narrow C runtime reads names in the system's
    // code page.
    opened.reset(_wfopen(win32::WideName(file).c_str(), L"rb"));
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
