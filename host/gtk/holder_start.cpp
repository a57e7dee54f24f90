#include "host/gtk/holder_start.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "host/posix/descriptor.h"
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

// Starts `path` with `argument`, `input` as its standard input, `output` as
// its standard output and /dev/null for errors; false when it cannot start.
bool Spawn(const std::string& path, const std::string& argument, const Descriptor& input,
           const Descriptor& output, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0;
}

}  // namespace

ClipboardHolders FindClipboardHolder(const std::string& executablePath) {
  return {FindBeside(executablePath, kX11HolderName),
          FindBeside(executablePath, kWaylandHolderName)};
}

bool StartHolder(const std::string& holderPath, const std::string& displayName,
                 std::string_view bytes) {
  if (holderPath.empty()) return false;
  std::optional<Pipe> data = MakePipe();
  if (!data) return false;
  std::optional<Pipe> status = MakePipe();
  if (!status) return false;
  pid_t pid = 0;
  const bool started = Spawn(holderPath, displayName, data->read, status->write, pid);
  // The holder's ends are its own now: ours would keep the pipes from ever
  // reporting that it has gone.
  data->read.Reset();
  status->write.Reset();
  if (!started) return false;
  // The holder reads everything before it detaches; its first process then
  // ends at once, and its detached copy answers on the status pipe.
  EnlargePipeFor(data->write.get(), bytes.size());
  const bool written = WriteAll(data->write.get(), bytes);
  data->write.Reset();
  int ignored = 0;
  RetryOnEintr([&] { return ::waitpid(pid, &ignored, 0); });
  return written && Confirmed(status->read.get());
}

}  // namespace lodwen
