// lodwen.exe: the Windows program. The main window is created first; its
// creation runs FormCreate, which either finishes a batch run (and asks to
// end before the window was ever shown) or leaves the window as the
// settings window for the message loop.
#include <windows.h>

#include <exception>
#include <optional>

#include "app/run_control.h"
#include "core/lead_bytes.h"
#include "core/texts.h"
#include "host/win32/com_verb.h"
#include "host/win32/tsumfrm.h"
#include "host/win32/win32_desktop.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_profile.h"
#include "host/win32/win32_unicode.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace lodwen;
  // Explorer's verb (com_verb.h): started by COM, the dropped selection is
  // the run's arguments; or the verb registered for the user, and nothing else.
  const com::Start start = com::StartOf(win32::WideCommandLine());
  com::VerbServer server;
  std::optional<std::vector<std::wstring>> selection;
  if (start == com::Start::kServe) {
    selection = server.Receive();
    if (selection->empty()) return 0;
  }
  int status = 0;
  try {
    const Texts& texts = Cp932Texts();
    Win32Environment commandLine;
    com::SelectionEnvironment selected(commandLine,
                                       selection.value_or(std::vector<std::wstring>()));
    Environment& environment = selection ? static_cast<Environment&>(selected) : commandLine;
    Win32FileSystem files(texts);
    Win32ProfileStore profile;
    Win32Desktop desktop(texts, ApplicationTitle(ExecutablePath(), IsCp932LeadByte));
    if (start == com::Start::kRegister || start == com::Start::kUnregister) {
      return com::ChangeRegistration(start == com::Start::kRegister, desktop, texts);
    }
    // The search and CF_TEXT stay bytes of code page 932; each file's
    // encoding is noted so that CF_UNICODETEXT shows every line right.
    Win32TextConverter converter;
    const ReportEncodings encodings{FileEncodings::kNoted, TextEncoding::kCp932, &converter};
    const Host host{environment, files, profile, desktop, texts, encodings};

    TsumFrm sumFrm(instance, host, desktop);
    sumFrm.Create();
    if (!desktop.EndRequested()) {
      sumFrm.Show();
      win32::RunMessageLoop(sumFrm.handle());
    }
    status = desktop.ExitStatus();
  } catch (const std::exception&) {
    // Only the system refusing a window lands here; there is nothing left to
    // show it with, and the exit code is 0.
  }
  return status;
}
