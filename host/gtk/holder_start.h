// lodwen's side of the clipboard holders (holder_process.h has theirs):
// where they are installed, and starting one with the report.
#pragma once

#include <string>
#include <string_view>

namespace lodwen {

// The holder executables; empty where one is not found.
struct ClipboardHolders {
  std::string x11;      // lodwen-clipboard-holder
  std::string wayland;  // lodwen-wayland-clipboard-holder
};

// Where the holders are: beside the executable (the build tree), else in the
// installed libexec directory relative to it.
ClipboardHolders FindClipboardHolder(const std::string& executablePath);

// Runs a holder: `displayName` as its argument, the bytes on its standard
// input; true once it confirms that it serves them. A holder that cannot
// (missing, no display, no protocol) leaves the clipboard as it was.
bool StartHolder(const std::string& holderPath, const std::string& displayName,
                 std::string_view bytes);

}  // namespace lodwen
