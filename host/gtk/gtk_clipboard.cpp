#include "host/gtk/gtk_clipboard.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "host/posix/large_pipe.h"
#include "host/posix/retry.h"

#ifndef LODWEN_HOLDER_FROM_BINDIR
#define LODWEN_HOLDER_FROM_BINDIR "../libexec/lodwen"
#endif

extern char** environ;

namespace lodwen {
namespace {

constexpr const char* kX11HolderName = "lodwen-clipboard-holder";
constexpr const char* kWaylandHolderName = "lodwen-wayland-clipboard-holder";
// How long a holder may take to confirm that it owns the clipboard.
constexpr int kHolderConfirmMs = 10000;
// How long a clipboard manager may take to answer SAVE_TARGETS. Past it the
// holder takes over; a manager that answers later has a copy all the same.
constexpr int kManagerAnswerMs = 3000;
// How long a manager that said yes may take to become the clipboard's owner.
constexpr int kManagerTakeOverMs = 1000;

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

bool X11ClipboardManagerRuns() {
  GdkDisplay* display = gdk_display_get_default();
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                            gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER")) !=
         None;
}

void ServeOwned(GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
  const ByteBuffer& bytes = *static_cast<const ByteBuffer*>(owner);
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void ClearOwned(GtkClipboard*, gpointer) {}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        RetryOnEintr([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One byte "1" within the deadline, or nothing.
bool Confirmed(int fd) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kHolderConfirmMs);
  char answer = 0;
  // An interrupted wait or read waits again, for what is left of the time.
  const ssize_t n = RetryOnEintr([&]() -> ssize_t {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return 0;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready <= 0) return ready;
    return ::read(fd, &answer, 1);
  });
  return n == 1 && answer == '1';
}

bool IsExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string FindBeside(const std::string& executablePath, const char* name) {
  const auto slash = executablePath.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : executablePath.substr(0, slash);
  for (const std::string& candidate :
       {directory + "/" + name, directory + "/" + LODWEN_HOLDER_FROM_BINDIR + "/" + name}) {
    if (IsExecutable(candidate)) return candidate;
  }
  return {};
}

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

// Asks the X11 clipboard manager to keep the clipboard that `owner` serves;
// true once it has taken the clipboard over. A yes alone is not enough: the
// X window manager of some Wayland compositors (wlroots') owns
// CLIPBOARD_MANAGER and says yes to every request without keeping anything.
bool ManagerKeeps(GdkWindow* owner) {
  GdkDisplay* display = gdk_display_get_default();
  if (!X11ClipboardManagerRuns()) return false;
  ManagerAnswer answer{GDK_WINDOW_XID(owner),
                       gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER")};
  gdk_window_add_filter(nullptr, WatchManagerAnswer, &answer);
  GdkAtom targets[G_N_ELEMENTS(kTargets)];
  for (std::size_t i = 0; i < G_N_ELEMENTS(kTargets); ++i)
    targets[i] = gdk_atom_intern_static_string(kTargets[i].target);
  gdk_display_store_clipboard(display, owner, gdk_x11_get_server_time(owner), targets,
                              G_N_ELEMENTS(targets));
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

}  // namespace

ClipboardHolders FindClipboardHolder(const std::string& executablePath) {
  return {FindBeside(executablePath, kX11HolderName),
          FindBeside(executablePath, kWaylandHolderName)};
}

bool StartHolder(const std::string& holderPath, const std::string& displayName,
                 std::string_view bytes) {
  if (holderPath.empty()) return false;
  int data[2], status[2];
  if (::pipe2(data, O_CLOEXEC) != 0) return false;
  if (::pipe2(status, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, data[0], 0);
  posix_spawn_file_actions_adddup2(&actions, status[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(holderPath.c_str()), const_cast<char*>(displayName.c_str()),
                  nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, holderPath.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(data[0]);
  ::close(status[1]);
  if (spawned != 0) {
    ::close(data[1]);
    ::close(status[0]);
    return false;
  }
  // The holder reads everything before it detaches; its first process then
  // ends at once, and its detached copy answers on the status pipe.
  EnlargePipeFor(data[1], bytes.size());
  const bool written = WriteAll(data[1], bytes);
  ::close(data[1]);
  int ignored = 0;
  RetryOnEintr([&] { return ::waitpid(pid, &ignored, 0); });
  const bool confirmed = written && Confirmed(status[0]);
  ::close(status[0]);
  return confirmed;
}

ClipboardHandOver::~ClipboardHandOver() = default;

bool ClipboardHandOver::Put(ByteBuffer bytes) {
  if (const std::string wayland = WaylandDisplayName();
      !wayland.empty() && StartHolder(holders_.wayland, wayland, bytes)) {
    return true;
  }
  if (OnWayland()) {
    // No data-control protocol: only a focused window of ours may set the
    // selection. The notice follows at once and takes the focus; the user
    // cannot tell the moments apart.
    owned_ = std::move(bytes);
    waitsForFocus_ = true;
    return true;
  }
  if (X11ClipboardManagerRuns()) return PutWithManager(std::move(bytes));
  return StartHolder(holders_.x11, gdk_display_get_name(gdk_display_get_default()), bytes);
}

bool ClipboardHandOver::Own() {
  if (!gtk_clipboard_set_with_data(Clipboard(), kTargets, G_N_ELEMENTS(kTargets), ServeOwned,
                                   ClearOwned, &owned_)) {
    return false;
  }
  ownedByUs_ = true;
  return true;
}

bool ClipboardHandOver::PutWithManager(ByteBuffer bytes) {
  owned_ = std::move(bytes);
  return Own();
}

void ClipboardHandOver::FocusArrived() {
  if (!waitsForFocus_) return;
  waitsForFocus_ = false;
  Own();
}

void ClipboardHandOver::StoreBeforeExit() {
  // On Wayland the compositor keeps what a client served when it goes
  // (GNOME's does); there is nothing to ask for.
  if (!ownedByUs_ || OnWayland()) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* owner = gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  // Another program has copied since: the report is no longer the
  // clipboard's text, and nothing is to be kept.
  if (owner == nullptr) return;
  if (ManagerKeeps(owner)) return;
  StartHolder(holders_.x11, gdk_display_get_name(display), owned_);
}

}  // namespace lodwen
