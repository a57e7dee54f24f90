// The program's two run modes over an abstract host: the main window's
// creation handler, the settings button, and the error path of the loop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/paths.h"
#include "core/texts.h"
#include "search/report.h"
#include "settings/search_settings.h"

namespace lodwen {

// The main window's held settings: its controls, on a desktop.
class HeldSettings {
 public:
  virtual ~HeldSettings() = default;
  virtual SearchSettings Get() const = 0;
  virtual void Set(const SearchSettings& settings) = 0;
};

// What the run control reaches the system through.
struct Host {
  Environment& environment;
  FileSystem& files;
  ProfileStore& profile;
  Desktop& desktop;
  const Texts& texts;
  // How the batch run reads the files' encodings, and so what it hands to
  // the clipboard: the bytes alone (ignored), the bytes with a Unicode form
  // (noted), or UTF-8 text (followed).
  ReportEncodings encodings{};
};

// The error box's text: "." appended unless the message is empty or already
// ends in a byte that sorts at or before ".".
std::string ErrorBoxText(std::string_view message);

// The application's title: the executable's file name without its directory,
// cut before its first ".", the first character kept and the rest in lower
// case (ASCII letters only; double-byte characters are stepped over whole).
std::string ApplicationTitle(std::string_view executablePath, LeadBytePredicate isLead);

// Runs one handler as the message loop does: an error it raises is shown in
// the error box and the loop goes on. The program's own errors show their
// message; anything else (memory exhausted, a fault of a library) shows one
// of the program's own texts from `texts`, never a library's wording.
void RunHandler(Desktop& desktop, const Texts& texts, const std::function<void()>& handler);

// The main window's handlers.
class MainForm {
 public:
  MainForm(const Host& host, HeldSettings& held) : host_(host), held_(held) {}

  // Loads the settings and, when started with arguments, runs the batch
  // search, hands the report to the clipboard, confirms and asks to end. An
  // error is shown and leaves the program in settings mode, nothing undone.
  void FormCreate();

  // Confirms, saves the held settings and asks to end. A failed save throws,
  // for the message loop to show.
  void Button1Click();

 private:
  void RunBatch(const std::vector<Bytes>& arguments);
  void HandOver(Report report);

  Host host_;
  HeldSettings& held_;
};

}  // namespace lodwen
