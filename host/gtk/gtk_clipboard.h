// Puts text on the clipboard so that it stays there after the program ends,
// for Wayland and X11 programs alike.
//
// - A Wayland display with a data-control protocol: a windowless holder
//   process serves it (programs on Xwayland read it through the compositor).
// - A Wayland display without one (GNOME's compositor): the selection needs
//   the keyboard focus, so it is set from the notice once that has the focus,
//   and the compositor's own clipboard keeps it after the program ends.
// - X11 with a clipboard manager: the program serves it and, before ending,
//   asks the manager to keep it (SAVE_TARGETS); a manager that refuses, does
//   not answer in time or does not take the clipboard over leaves it to the
//   X11 holder process.
// - X11 without one: the X11 holder process serves it.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "core/byte_buffer.h"

namespace lodwen {

// The holder executables; empty where one is not found.
struct ClipboardHolders {
  std::string x11;      // lodwen-clipboard-holder
  std::string wayland;  // lodwen-wayland-clipboard-holder
};

class ClipboardHandOver {
 public:
  explicit ClipboardHandOver(ClipboardHolders holders) : holders_(std::move(holders)) {}
  ~ClipboardHandOver();
  ClipboardHandOver(const ClipboardHandOver&) = delete;
  ClipboardHandOver& operator=(const ClipboardHandOver&) = delete;

  // True once `bytes` (unchanged) is what the clipboard gives, or will give
  // as soon as a window of ours has the focus (WaitsForFocus); false, with
  // the clipboard as it was, when it cannot be taken. What this process
  // serves itself it serves from `bytes`, taken over, not from a copy.
  bool Put(ByteBuffer bytes);
  // The text waits for a focused window of ours; FocusArrived sets it then.
  bool WaitsForFocus() const { return waitsForFocus_; }
  void FocusArrived();
  // Before the program ends: makes sure what we serve ourselves outlives us.
  void StoreBeforeExit();

 private:
  bool PutWithManager(ByteBuffer bytes);
  bool Own();

  ClipboardHolders holders_;
  ByteBuffer owned_;  // what this process serves itself
  bool ownedByUs_ = false;
  bool waitsForFocus_ = false;
};

// Where the holders are: beside the executable (the build tree), else in the
// installed libexec directory relative to it.
ClipboardHolders FindClipboardHolder(const std::string& executablePath);

// Runs a holder: `displayName` as its argument, the bytes on its standard
// input; true once it confirms that it serves them. A holder that cannot
// (missing, no display, no protocol) leaves the clipboard as it was.
bool StartHolder(const std::string& holderPath, const std::string& displayName,
                 std::string_view bytes);

}  // namespace lodwen
