// lodwen: the desktop program for Linux (GTK 3 on Wayland or X11). Started with file
// paths it runs the batch search and leaves the report on the clipboard;
// started without, it shows the settings window.
#include <gtk/gtk.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "core/paths.h"
#include "core/texts.h"
#include "host/gtk/gtk_clipboard.h"
#include "host/gtk/gtk_desktop.h"
#include "host/gtk/main_window.h"
#include "host/gtk/run_split.h"
#include "host/posix/huge_page_blocks.h"
#include "host/posix/iconv_converter.h"
#include "host/posix/ini_profile.h"
#include "host/posix/posix_environment.h"
#include "host/posix/posix_files.h"

int main(int argc, char** argv) {
  // Every argument is a path, even one that looks like a GTK option, so GTK
  // is given none of them.
  std::vector<lodwen::Bytes> arguments(argv + 1, argv + argc);
  // A holder that dies early must fail the hand-over, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  lodwen::AdoptActivationToken();
  lodwen::WaylandProbe wayland;
  lodwen::RunSplit split = lodwen::RunSplit::WhereNeeded(wayland);
  // A large report then grows in huge pages where the system grants them.
  lodwen::UseHugePageBlocks();

  // Natively on a Wayland desktop; X11 where no Wayland display can be used
  // (GDK_BACKEND may still choose between the two).
  gdk_set_allowed_backends("wayland,x11");
  int gtkArgc = 1;
  char* gtkArgvStore[] = {argv[0], nullptr};
  char** gtkArgv = gtkArgvStore;
  if (!gtk_init_check(&gtkArgc, &gtkArgv)) {
    lodwen::ReportNoDisplay(lodwen::Utf8Texts());
    return 1;
  }

  const lodwen::Texts& texts = lodwen::Utf8Texts();
  const lodwen::Bytes executable = lodwen::ExecutablePath();
  // The title follows the executable's name as Windows programs derive it:
  // the first character as it stands, the rest in lower case.
  const std::string title =
      lodwen::ApplicationTitle(executable.empty() ? argv[0] : executable, lodwen::NoLeadBytes);
  g_set_application_name(title.c_str());
  gtk_window_set_default_icon_name("lodwen");
  lodwen::InstallStyle(texts);

  lodwen::PosixEnvironment environment(arguments, executable);
  lodwen::PosixFileSystem files(texts);
  lodwen::IniProfileStore profile;
  lodwen::ClipboardHandOver clipboard(lodwen::FindClipboardHolder(executable), wayland);
  lodwen::GtkDesktop desktop(title, texts, clipboard);
  // Linux users keep files in UTF-8, UTF-16 and Shift-JIS side by side and
  // paste into programs that take UTF-8 only: each file is searched in its
  // own encoding, and the clipboard gets UTF-8 text.
  lodwen::IconvConverter converter;
  const lodwen::ReportEncodings encodings{lodwen::FileEncodings::kFollowed,
                                          lodwen::TextEncoding::kUtf8, &converter};
  const lodwen::Host host{environment, files, profile, desktop, texts, encodings};

  lodwen::MainForm* form = nullptr;
  // Closing the window ends the program and saves nothing.
  lodwen::MainWindow window(
      texts, [&] { lodwen::RunHandler(desktop, texts, [&] { form->Button1Click(); }); },
      [&] { desktop.RequestEnd(); });
  lodwen::MainForm mainForm(host, window);
  form = &mainForm;
  desktop.SetMainWindow(window.window());

  mainForm.FormCreate();
  if (!desktop.EndRequested()) {
    window.Show();
    desktop.RunLoop();
  }
  desktop.StoreClipboardBeforeExit();
  // A stopped run placed nothing, so there is nothing to serve after it.
  if (desktop.ExitStatus() == 0 && split.CanOutliveRun() && clipboard.ServesAfterExit()) {
    split.EndRun(0);
    clipboard.ServeUntilReplaced();
  }
  return desktop.ExitStatus();
}
