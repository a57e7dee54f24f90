#include "host/gtk/gtk_clipboard.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "host/posix/retry.h"

#ifndef LODWEN_HOLDER_FROM_BINDIR
#define LODWEN_HOLDER_FROM_BINDIR "../libexec/lodwen"
#endif

extern char** environ;

namespace lodwen {
namespace {

constexpr const char* kHolderName = "lodwen-clipboard-holder";
// How long the holder may take to confirm that it owns the clipboard.
constexpr int kHolderConfirmMs = 10000;

GtkClipboard* Clipboard() {
  return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

bool ClipboardManagerRuns() {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return gdk_display_supports_clipboard_persistence(display);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  return XGetSelectionOwner(
             x, gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER")) != None;
}

void ServeOwned(GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
  const std::string& bytes = *static_cast<const std::string*>(owner);
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void ClearOwned(GtkClipboard*, gpointer) {}

bool WriteAll(int fd, const std::string& bytes) {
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

}  // namespace

std::string FindClipboardHolder(const std::string& executablePath) {
  const auto slash = executablePath.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : executablePath.substr(0, slash);
  for (const std::string& candidate :
       {directory + "/" + kHolderName,
        directory + "/" + LODWEN_HOLDER_FROM_BINDIR + "/" + kHolderName}) {
    if (IsExecutable(candidate)) return candidate;
  }
  return {};
}

ClipboardHandOver::~ClipboardHandOver() = default;

bool ClipboardHandOver::Put(const std::string& bytes) {
  return ClipboardManagerRuns() ? PutWithManager(bytes) : PutWithHolder(bytes);
}

bool ClipboardHandOver::PutWithManager(const std::string& bytes) {
  static const GtkTargetEntry kTargets[] = {
      {const_cast<gchar*>("UTF8_STRING"), 0, 0},
      {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0},
      {const_cast<gchar*>("STRING"), 0, 0},
      {const_cast<gchar*>("TEXT"), 0, 0},
  };
  owned_ = bytes;
  GtkClipboard* clipboard = Clipboard();
  if (!gtk_clipboard_set_with_data(clipboard, kTargets, G_N_ELEMENTS(kTargets), ServeOwned,
                                   ClearOwned, &owned_)) {
    return false;
  }
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  ownedByUs_ = true;
  return true;
}

bool ClipboardHandOver::PutWithHolder(const std::string& bytes) {
  if (holderPath_.empty()) return false;
  GdkDisplay* display = gdk_display_get_default();
  const std::string displayName = gdk_display_get_name(display);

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
  char* argv[] = {const_cast<char*>(holderPath_.c_str()), const_cast<char*>(displayName.c_str()),
                  nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, holderPath_.c_str(), &actions, nullptr, argv, environ);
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
  const bool written = WriteAll(data[1], bytes);
  ::close(data[1]);
  int ignored = 0;
  RetryOnEintr([&] { return ::waitpid(pid, &ignored, 0); });
  const bool confirmed = written && Confirmed(status[0]);
  ::close(status[0]);
  return confirmed;
}

void ClipboardHandOver::StoreBeforeExit() {
  if (!ownedByUs_) return;
  gtk_clipboard_store(Clipboard());
}

}  // namespace lodwen
