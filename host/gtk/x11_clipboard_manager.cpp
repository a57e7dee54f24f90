#include "host/gtk/x11_clipboard_manager.h"

#include <gdk/gdkx.h>

#include <chrono>
#include <vector>

namespace lodwen {
namespace {

// How long a clipboard manager may take to answer SAVE_TARGETS. Past it the
// holder takes over; a manager that answers later has a copy all the same.
constexpr int kManagerAnswerMs = 3000;
// How long a manager that said yes may take to become the clipboard's owner.
constexpr int kManagerTakeOverMs = 1000;

// The clipboard manager's answer to SAVE_TARGETS, seen before GDK handles
// the event: a property of None is a refusal.
struct ManagerAnswer {
  Window requestor;
  Atom manager;
  bool answered = false;
  bool accepted = false;
};

GdkFilterReturn WatchManagerAnswer(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  const XEvent* event = static_cast<const XEvent*>(xevent);
  auto* answer = static_cast<ManagerAnswer*>(data);
  if (event->type == SelectionNotify && event->xselection.requestor == answer->requestor &&
      event->xselection.selection == answer->manager) {
    answer->answered = true;
    answer->accepted = event->xselection.property != None;
  }
  return GDK_FILTER_CONTINUE;
}

gboolean WakeUp(gpointer) {
  return G_SOURCE_CONTINUE;
}

// Runs the main loop (serving the manager's requests) until `done` or the
// deadline.
template <class Done>
void ServeUntil(Done done, int ms) {
  // The loop must wake up to notice the deadline even when nothing happens.
  const guint ticker = g_timeout_add(50, WakeUp, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(ticker);
}

}  // namespace

bool X11ClipboardManagerRuns() {
  GdkDisplay* display = gdk_display_get_default();
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                            gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER")) !=
         None;
}

bool ManagerKeeps(GdkWindow* owner, std::span<const GtkTargetEntry> targets) {
  GdkDisplay* display = gdk_display_get_default();
  if (!X11ClipboardManagerRuns()) return false;
  ManagerAnswer answer{GDK_WINDOW_XID(owner),
                       gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER")};
  gdk_window_add_filter(nullptr, WatchManagerAnswer, &answer);
  std::vector<GdkAtom> atoms;
  for (const GtkTargetEntry& target : targets)
    atoms.push_back(gdk_atom_intern_static_string(target.target));
  gdk_display_store_clipboard(display, owner, gdk_x11_get_server_time(owner), atoms.data(),
                              static_cast<gint>(atoms.size()));
  gdk_display_flush(display);
  ServeUntil([&] { return answer.answered; }, kManagerAnswerMs);
  gdk_window_remove_filter(nullptr, WatchManagerAnswer, &answer);
  if (!answer.accepted) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom clipboard = gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD");
  const auto takenOver = [&] { return XGetSelectionOwner(x, clipboard) != answer.requestor; };
  ServeUntil(takenOver, kManagerTakeOverMs);
  return takenOver();
}

}  // namespace lodwen
