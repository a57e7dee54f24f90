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
#pragma once

#include <gtk/gtk.h>

#include "core/byte_buffer.h"
#include "host/gtk/holder_start.h"

namespace lodwen {

// Whether this process can serve `size` bytes through GTK, whose selection
// data counts them in a gint: a larger report goes to a holder, or is
// refused while the clipboard is still as it was, never served as nothing.
bool GtkCanServe(std::size_t size);

class ClipboardHandOver {
 public:
  // How a hand-over ended.
  enum class Outcome {
    kTaken,        // the clipboard gives the bytes, or will (WaitsForFocus)
    kNotTaken,     // the clipboard is as it was
    kTakenButLost  // the clipboard was taken and could not keep the bytes:
                   // what it held before is gone
  };

  explicit ClipboardHandOver(ClipboardHolders holders) : holders_(std::move(holders)) {}
  ~ClipboardHandOver();
  ClipboardHandOver(const ClipboardHandOver&) = delete;
  ClipboardHandOver& operator=(const ClipboardHandOver&) = delete;

  // Puts `bytes` (unchanged) on the clipboard, to stay there after the
  // program ends. What this process serves itself it serves from `bytes`,
  // taken over, not from a copy.
  Outcome Put(ByteBuffer bytes);
  // The text waits for a focused window of ours; FocusArrived sets it then
  // and says whether the clipboard has it now.
  bool WaitsForFocus() const { return waitsForFocus_; }
  bool FocusArrived();
  // Before the program ends: makes sure what we serve ourselves outlives us.
  // False when the report is still ours and nothing will keep it.
  bool StoreBeforeExit();
  // The report is still ours to serve and only this process can keep it
  // whole: the Wayland route without data-control.
  bool ServesAfterExit() const;
  // Serves it until another program copies (the compositor cancels ours) or
  // the compositor's connection closes, which ends the process in GDK.
  void ServeUntilReplaced();

 private:
  static void ServeOwned(GtkClipboard*, GtkSelectionData* data, guint, gpointer self);
  static void ClearOwned(GtkClipboard*, gpointer self);
  Outcome PutWithManager(ByteBuffer bytes);
  bool Own();
  void GiveUp();

  ClipboardHolders holders_;
  ByteBuffer owned_;  // what this process serves itself
  bool ownedByUs_ = false;
  bool waitsForFocus_ = false;
  bool focusRoute_ = false;  // set from a focused window, without data-control
  bool serving_ = false;     // after the run: losing the clipboard ends it
};

}  // namespace lodwen
