// lodwen.exe: the Windows program. The main window is created first; its
// creation runs FormCreate, which either finishes a batch run (and asks to
// end before the window was ever shown) or leaves the window as the
// settings window for the message loop.
#include <windows.h>

#include <exception>

#include "app/run_control.h"
#include "core/texts.h"
#include "host/win32/tsumfrm.h"
#include "host/win32/win32_desktop.h"
#include "host/win32/win32_files.h"
#include "host/win32/win32_profile.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace lodwen;
  try {
    const Texts& texts = Cp932Texts();
    Win32Environment environment;
    Win32FileSystem files(texts);
    Win32ProfileStore profile;
    Win32Desktop desktop(texts, ApplicationTitle(ExecutablePath(), IsAnsiLeadByte));
    const Host host{environment, files, profile, desktop, texts};

    TsumFrm sumFrm(instance, host, desktop);
    sumFrm.Create();
    if (!desktop.EndRequested()) {
      sumFrm.Show();
      win32::RunMessageLoop(sumFrm.handle());
    }
  } catch (const std::exception&) {
    // Only the system refusing a window lands here; there is nothing left to
    // show it with, and the exit code is 0 in every case.
  }
  return 0;
}
