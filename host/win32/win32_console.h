// What a Windows console tool needs to see its command line and write its
// output as Lodwen's own programs do.
#pragma once

#include <string>
#include <vector>

namespace lodwen {

// Every item of GetCommandLineW, the program's own name first, split by
// Lodwen's rule: the very bytes that lodwen.exe sees as its arguments, a
// stand-in for a name the code page cannot spell (win32_names.h) (the C
// runtime's own splitting treats quotes and backslashes differently).
std::vector<std::string> Win32CommandLine();

// Standard output in binary mode: the report's CR LF stays CR LF.
void UseBinaryStandardOutput();

// The profile functions look for a bare or relative file name in the
// Windows directory; a path given on the command line means the current one.
// A path the code page cannot spell comes back as its noted "?" form, which
// the profile store reads itself.
std::string AbsolutePath(const std::string& path);

}  // namespace lodwen
