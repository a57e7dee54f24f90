#include "host/gtk/gtk_clipboard.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <span>
#include <string>
#include <utility>

#include "host/gtk/wayland_probe.h"
#include "host/gtk/x11_clipboard_manager.h"

namespace lodwen {
namespace {

// The text targets, all served with the same UTF-8 bytes.
const GtkTargetEntry kTargets[] = {
    {const_cast<gchar*>("UTF8_STRING"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0},
    {const_cast<gchar*>("STRING"), 0, 0},
    {const_cast<gchar*>("TEXT"), 0, 0},
};

GtkClipboard* Clipboard() {
  return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

bool OnWayland() {
#ifdef GDK_WINDOWING_WAYLAND
  return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#else
  return false;
#endif
}

// The Wayland display a holder can reach: ours, or, when GDK had to use X11
// (Xwayland, say), the one the session names.
std::string WaylandDisplayName() {
  if (OnWayland()) return gdk_display_get_name(gdk_display_get_default());
  const char* named = g_getenv("WAYLAND_DISPLAY");
  return named != nullptr ? named : "";
}

// The window that serves the clipboard for us; none once another program
// has copied.
GdkWindow* ClipboardOwner() {
  return gdk_selection_owner_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

}  // namespace

void ClipboardHandOver::ServeOwned(GtkClipboard*, GtkSelectionData* data, guint, gpointer self) {
  const ByteBuffer& bytes = static_cast<const ClipboardHandOver*>(self)->owned_;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

// Another program has copied (or we gave the clipboard up ourselves).
void ClipboardHandOver::ClearOwned(GtkClipboard*, gpointer data) {
  auto& self = *static_cast<ClipboardHandOver*>(data);
  self.ownedByUs_ = false;
  if (self.serving_) gtk_main_quit();
}

bool GtkCanServe(std::size_t size) {
  return size <= static_cast<std::size_t>(G_MAXINT);
}

ClipboardHandOver::~ClipboardHandOver() = default;

ClipboardHandOver::Outcome ClipboardHandOver::Put(ByteBuffer bytes) {
  // The holder is given the report only where it can serve it: piping a
  // large report to one that then finds no data-control protocol is a
  // wasted copy.
  if (const std::string wayland = WaylandDisplayName();
      !wayland.empty() && ProbeWaylandSelection(wayland) == WaylandSelection::kDataControl &&
      StartHolder(holders_.wayland, wayland, bytes)) {
    return Outcome::kTaken;
  }
  if (OnWayland()) {
    // No data-control protocol: only a focused window of ours may set the
    // selection. The notice follows at once and takes the focus, and tells
    // the user only once it has.
    if (!GtkCanServe(bytes.size())) return Outcome::kNotTaken;
    owned_ = std::move(bytes);
    waitsForFocus_ = true;
    focusRoute_ = true;
    return Outcome::kTaken;
  }
  // What GTK cannot serve only the holder can, which a manager cannot copy.
  if (X11ClipboardManagerRuns() && GtkCanServe(bytes.size())) {
    return PutWithManager(std::move(bytes));
  }
  return StartHolder(holders_.x11, gdk_display_get_name(gdk_display_get_default()), bytes)
             ? Outcome::kTaken
             : Outcome::kNotTaken;
}

bool ClipboardHandOver::Own() {
  if (!gtk_clipboard_set_with_data(Clipboard(), kTargets, G_N_ELEMENTS(kTargets), ServeOwned,
                                   ClearOwned, this)) {
    return false;
  }
  ownedByUs_ = true;
  return true;
}

// Nothing of ours stays on the clipboard: a report that cannot outlive us
// must not pass for one that will.
void ClipboardHandOver::GiveUp() {
  gtk_clipboard_clear(Clipboard());
  ownedByUs_ = false;
  owned_ = ByteBuffer();
}

ClipboardHandOver::Outcome ClipboardHandOver::PutWithManager(ByteBuffer bytes) {
  owned_ = std::move(bytes);
  if (!Own()) return Outcome::kNotTaken;
  // With a holder to fall back on, the manager is asked only at the end (as
  // desktops expect of a program that ends), and what it does not keep the
  // holder will. Without one, only the manager can keep the report: it is
  // asked now, while its refusal can still be told instead of the notice.
  if (!holders_.x11.empty()) return Outcome::kTaken;
  GdkWindow* owner = ClipboardOwner();
  if (owner != nullptr && ManagerKeeps(owner, kTargets)) {
    ownedByUs_ = false;  // the manager serves it now
    owned_ = ByteBuffer();
    return Outcome::kTaken;
  }
  GiveUp();
  return Outcome::kTakenButLost;
}

bool ClipboardHandOver::FocusArrived() {
  if (!waitsForFocus_) return ownedByUs_;
  if (!Own()) return false;  // the next focus tries again
  waitsForFocus_ = false;
  return true;
}

bool ClipboardHandOver::StoreBeforeExit() {
  // On Wayland without data-control this process goes on serving it
  // (ServeUntilReplaced); there is nothing to ask for.
  if (!ownedByUs_ || OnWayland()) return true;
  GdkWindow* owner = ClipboardOwner();
  // Another program has copied since: the report is no longer the
  // clipboard's text, and nothing is to be kept.
  if (owner == nullptr) return true;
  if (ManagerKeeps(owner, kTargets)) return true;
  return StartHolder(holders_.x11, gdk_display_get_name(gdk_display_get_default()), owned_);
}

bool ClipboardHandOver::ServesAfterExit() const {
  return focusRoute_ && ownedByUs_ && OnWayland();
}

void ClipboardHandOver::ServeUntilReplaced() {
  if (!ServesAfterExit()) return;
  serving_ = true;
  // Waits in poll: no CPU until a program reads, or another copies.
  gtk_main();
  serving_ = false;
}

}  // namespace lodwen
