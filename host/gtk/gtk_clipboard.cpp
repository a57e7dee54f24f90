#include "host/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <utility>

#include "host/gtk/x11_clipboard_manager.h"

namespace lodwen {
namespace {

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

}  // namespace

ClipboardHandOver::~ClipboardHandOver() = default;

ClipboardHandOver::Outcome ClipboardHandOver::Put(ByteBuffer bytes) {
  if (!route_) {
    const std::string wayland = WaylandDisplayName();
    ClipboardFacts facts;
    facts.waylandDataControl =
        !wayland.empty() && wayland_.Selection(wayland) == WaylandSelection::kDataControl;
    facts.onWayland = OnWayland();
    // The manager is an X11 one, asked through GDK's X11 display.
    facts.x11ManagerRuns = !facts.onWayland && X11ClipboardManagerRuns();
    route_ = MakeClipboardRoute(facts, holders_, wayland);
  }
  return route_->Put(std::move(bytes));
}

void ClipboardHandOver::ServeUntilReplaced() {
  if (ServesAfterExit()) route_->ServeUntilReplaced();
}

}  // namespace lodwen
