// The host operations that lodwen-report needs. Declared once here; each
// platform defines them beside its other host code (report_host.cpp in
// host/posix and host/win32), so the tool itself holds no platform branch.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/texts.h"

namespace lodwen {

class ReportHost {
 public:
  // The command line, program name first, as this platform's programs see
  // it; on Windows also makes standard output binary.
  static std::vector<std::string> CommandLine(int argc, char** argv);
  // The settings file named on the command line, as the program would name it.
  static std::string SettingsFile(const std::string& path);
  // Writes all of `bytes` to standard output; false, with errno set, when
  // it cannot.
  static bool WriteOut(std::string_view bytes);
  // Writes `message` (this host's encoding) and a line end to standard
  // error: on Windows, where that is a console, as the characters they
  // stand for, whatever the console's code page.
  static void WriteError(std::string_view message);
  // Every byte of the file named `file`, or of standard input when it is
  // "-", untranslated (on Windows too: no CR LF folding, no stop at ^Z);
  // nothing, with errno set, when it cannot be read.
  static std::optional<std::string> ReadList(const std::string& file);

  ReportHost();
  ~ReportHost();
  ReportHost(const ReportHost&) = delete;
  ReportHost& operator=(const ReportHost&) = delete;

  const Texts& texts() const { return *texts_; }
  // The encoding of those texts, of the key as given and of entry names.
  TextEncoding encoding() const { return encoding_; }
  FileSystem& files() { return *files_; }
  TextConverter& converter() { return *converter_; }
  ProfileStore& profile() { return *profile_; }

 private:
  // This platform's files, profile store and converter; its constructor
  // points the members below at them.
  struct Parts;
  std::unique_ptr<Parts> parts_;
  const Texts* texts_;
  TextEncoding encoding_;
  FileSystem* files_;
  TextConverter* converter_;
  ProfileStore* profile_;
};

}  // namespace lodwen
