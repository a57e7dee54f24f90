#include "host/gtk/run_split.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <glib.h>

#include "host/posix/retry.h"

namespace lodwen {
namespace {

// GDK opens the Wayland display unless GDK_BACKEND puts X11 first.
bool GdkWillUseWayland() {
  const char* backend = g_getenv("GDK_BACKEND");
  return backend == nullptr || *backend == '\0' || std::string_view(backend).starts_with("wayland");
}

[[noreturn]] void WaitForRunStatus(Descriptor status, pid_t child) {
  unsigned char handed = 0;
  const ssize_t n = RetryOnEintr([&] { return ::read(status.get(), &handed, 1); });
  if (n == 1) std::_Exit(handed);
  // The child ended (or crashed) without handing a status over.
  int childStatus = 0;
  if (RetryOnEintr([&] { return ::waitpid(child, &childStatus, 0); }) != child) std::_Exit(1);
  if (WIFEXITED(childStatus)) std::_Exit(WEXITSTATUS(childStatus));
  std::_Exit(128 + WTERMSIG(childStatus));
}

}  // namespace

void AdoptActivationToken() {
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  if (token == nullptr || *token == '\0') return;
  const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
  if (startupId == nullptr || *startupId == '\0') g_setenv("DESKTOP_STARTUP_ID", token, TRUE);
  g_unsetenv("XDG_ACTIVATION_TOKEN");
}

RunSplit RunSplit::WhereNeeded(WaylandProbe& wayland) {
  if (!GdkWillUseWayland()) return RunSplit(Descriptor(), 0);
  const char* named = g_getenv("WAYLAND_DISPLAY");
  if (wayland.Selection(named != nullptr ? named : "") != WaylandSelection::kFocusOnly) {
    return RunSplit(Descriptor(), 0);
  }
  std::optional<Pipe> status = MakePipe();
  if (!status) return RunSplit(Descriptor(), 0);
  const pid_t started = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return RunSplit(Descriptor(), 0);
  if (child > 0) {
    status->write.Reset();
    WaitForRunStatus(std::move(status->read), child);
  }
  status->read.Reset();
  // Until the run is over, the child is the started process's run: ending
  // that (Ctrl+C, a script's timeout) ends it too.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != started) std::_Exit(1);
  return RunSplit(std::move(status->write), started);
}

void RunSplit::EndRun(int status) {
  if (!status_) return;
  // Before the status goes: the started process ends as soon as it has it,
  // and that must no longer end this one.
  ::prctl(PR_SET_PDEATHSIG, 0);
  // Ended (killed) in the meantime: the run is over without a status, and
  // nothing is to outlive it.
  if (::getppid() != started_) std::_Exit(1);
  const unsigned char handed = static_cast<unsigned char>(status);
  WriteAll(status_.get(), std::string_view(reinterpret_cast<const char*>(&handed), 1));
  status_.Reset();
  // Nothing of the terminal's or of a $(...) that reads the started
  // process's output stays open here.
  SilenceStandardStreams();
  ::setsid();
  if (::chdir("/") != 0) {
    // Only a mount it could keep busy; serving goes on regardless.
  }
}

}  // namespace lodwen
