// The X11 clipboard manager's side of the hand-over (the freedesktop
// clipboard-manager convention): whether one runs, and asking it to keep
// the clipboard that a window of ours serves (SAVE_TARGETS).
#pragma once

#include <gtk/gtk.h>

#include <span>

namespace lodwen {

// True when an X11 clipboard manager owns CLIPBOARD_MANAGER on GDK's display.
bool X11ClipboardManagerRuns();

// Asks the X11 clipboard manager to keep the clipboard that `owner` serves
// in `targets`, serving its requests meanwhile; true once it has taken the
// clipboard over. A yes alone is not enough: the X window manager of some
// Wayland compositors (wlroots') owns CLIPBOARD_MANAGER and says yes to
// every request without keeping anything. Waits a few seconds at most.
bool ManagerKeeps(GdkWindow* owner, std::span<const GtkTargetEntry> targets);

}  // namespace lodwen
