// On a Wayland desktop whose compositor has no data-control protocol (GNOME's),
// only a focused window may set the clipboard, and what a client set lives only
// as long as that client: GNOME keeps at most a few megabytes of it after the
// client has gone. So there the program is split in two before GTK starts:
// the process that was started only waits for the run's exit status and ends
// with it, while its child runs the program and, once the notice is
// dismissed, goes on serving the report in the background (detached, no
// terminal, none of the started process's output), until another program
// copies or the session's compositor goes away.
#pragma once

#include <sys/types.h>

#include "host/gtk/wayland_probe.h"
#include "host/posix/descriptor.h"

namespace lodwen {

class RunSplit {
 public:
  // Before GTK starts and before any thread does. Where the desktop needs
  // the split, the started process never returns from here: it ends with the
  // status its child hands over (or with the child's own status when the
  // child ends without handing one over). Elsewhere nothing is split.
  // `wayland` keeps the compositor's answer for the clipboard's route.
  static RunSplit WhereNeeded(WaylandProbe& wayland);

  // This process may serve the clipboard after the run is over.
  bool CanOutliveRun() const { return static_cast<bool>(status_); }
  // The run is over: the started process ends with `status`, and this one
  // detaches from the terminal and from whatever waits for the started
  // process's output.
  void EndRun(int status);

 private:
  RunSplit(Descriptor status, pid_t started) : status_(std::move(status)), started_(started) {}
  Descriptor status_;  // to the started process
  pid_t started_;
};

// Desktops launch a program with an activation token in XDG_ACTIVATION_TOKEN
// (Wayland) or DESKTOP_STARTUP_ID; GTK 3 reads only the latter, and hands it
// to the compositor (xdg-activation) when a window is presented. Before GTK
// starts; the token is not passed on to programs started later.
void AdoptActivationToken();

}  // namespace lodwen
