// The desktop operations of the run control on GTK 3 (Wayland or X11): modal notices
// and error boxes captioned with the application's title, the clipboard
// hand-over, and the end request.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "core/host.h"
#include "core/texts.h"
#include "host/gtk/gtk_clipboard.h"

namespace lodwen {

// GTK shows only UTF-8; bytes that are not (a path in another encoding, say)
// are shown as replacement characters instead of being refused.
std::string DisplayText(const Bytes& bytes);

// What kind of box a dialog is, as its window role: lets tools that see only
// the X11 windows (the end-to-end tests, session managers) tell them apart.
inline constexpr const char* kNoticeRole = "lodwen-notice";
inline constexpr const char* kErrorBoxRole = "lodwen-error";
// The error box's icon, from the desktop's icon theme.
inline constexpr const char* kErrorIconName = "dialog-error";

// When neither a Wayland nor an X11 display can be opened there is no box
// to show: the reason goes to standard error, naming the terminal form.
void ReportNoDisplay(const Texts& texts);

class GtkDesktop final : public Desktop {
 public:
  GtkDesktop(std::string title, const Texts& texts, ClipboardHandOver& clipboard)
      : title_(std::move(title)), texts_(texts), clipboard_(clipboard) {}

  void PutClipboardText(ByteBuffer text) override;
  void ShowNotice(const Bytes& message) override;
  void ShowErrorBox(const Bytes& message) override;
  void RequestEnd() override;
  void RequestEndStopped() override;
  void RunSearch(SearchProgress& progress, const std::function<void()>& search) override;

  // The dialogs stay above the main window once it is on screen.
  void SetMainWindow(GtkWindow* window) { mainWindow_ = window; }
  // Runs the message loop until the end request or the window's closing;
  // returns at once when the end was requested before.
  void RunLoop();
  bool EndRequested() const { return endRequested_; }
  // 0, or kStoppedExitStatus when the user stopped the run.
  int ExitStatus() const { return exitStatus_; }
  // Before the program ends: the report we still serve ourselves is handed
  // to whatever keeps it after us. The user was told that it is on the
  // clipboard; when nothing will keep it, the error box says so.
  void StoreClipboardBeforeExit();

 private:
  void RunDialog(GtkMessageType type, const char* role, const Bytes& message);

  std::string title_;
  const Texts& texts_;
  ClipboardHandOver& clipboard_;
  GtkWindow* mainWindow_ = nullptr;
  bool endRequested_ = false;
  bool loopRunning_ = false;
  int exitStatus_ = 0;
};

}  // namespace lodwen
