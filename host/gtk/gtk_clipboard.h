// Puts text on the clipboard so that it stays there after the program ends,
// for Wayland and X11 programs alike.
//
// - A Wayland display with a data-control protocol: a windowless holder
//   process serves it (programs on Xwayland read it through the compositor).
// - A Wayland display without one (GNOME's compositor): the selection needs
//   the keyboard focus, so it is set from the notice once that has the focus,
//   and this process goes on serving it in the background after the run
//   (run_split.h), since the compositor keeps only a few megabytes of what a
//   client that has gone served.
// - X11 with a clipboard manager: the program serves it and, before ending,
//   asks the manager to keep it (SAVE_TARGETS); a manager that refuses, does
//   not answer in time or does not take the clipboard over leaves it to the
//   X11 holder process. Without a holder to fall back on, the manager is
//   asked at once, so that a refusal is known before the user is told.
// - X11 without one: the X11 holder process serves it.
// Each of these is one route (clipboard_route.h); a Wayland holder that
// cannot serve the report leaves it to the route that follows.
#pragma once

#include <memory>
#include <string>

#include "core/byte_buffer.h"
#include "host/gtk/clipboard_route.h"
#include "host/gtk/holder_start.h"
#include "host/gtk/wayland_probe.h"

namespace lodwen {

class ClipboardHandOver {
 public:
  using Outcome = ClipboardOutcome;

  // `wayland` carries what the compositor was already asked (run_split.h),
  // so that it is not asked again.
  explicit ClipboardHandOver(ClipboardHolders holders, WaylandProbe wayland = {})
      : holders_(std::move(holders)), wayland_(std::move(wayland)) {}
  ~ClipboardHandOver();
  ClipboardHandOver(const ClipboardHandOver&) = delete;
  ClipboardHandOver& operator=(const ClipboardHandOver&) = delete;

  // Puts `bytes` (unchanged) on the clipboard, to stay there after the
  // program ends, by the route this desktop takes (chosen here, once: a run
  // puts one report). What this process serves itself it serves from
  // `bytes`, taken over, not from a copy.
  Outcome Put(ByteBuffer bytes);
  // The text waits for a focused window of ours; FocusArrived sets it then
  // and says whether the clipboard has it now.
  bool WaitsForFocus() const { return route_ && route_->WaitsForFocus(); }
  bool FocusArrived() { return route_ && route_->FocusArrived(); }
  // Before the program ends: makes sure what we serve ourselves outlives us.
  // False when the report is still ours and nothing will keep it.
  bool StoreBeforeExit() { return !route_ || route_->StoreBeforeExit(); }
  // The report is still ours to serve and only this process can keep it
  // whole: the Wayland route without data-control.
  bool ServesAfterExit() const { return route_ && route_->ServesAfterExit(); }
  // Serves it until another program copies (the compositor cancels ours) or
  // the compositor's connection closes, which ends the process in GDK.
  void ServeUntilReplaced();

 private:
  ClipboardHolders holders_;
  WaylandProbe wayland_;
  std::unique_ptr<ClipboardRoute> route_;
};

}  // namespace lodwen
