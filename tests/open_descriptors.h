// What tests of code that opens descriptors and pipes need: which
// descriptors the process has open (so a test can tell that none was left
// behind), and SIGPIPE ignored as the programs ignore it.
#pragma once

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

namespace lodwen {

inline std::set<int> OpenDescriptors() {
  std::set<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  return open;
}

// A reader that goes away must fail the write, not end the process.
class IgnoringSigpipe {
 public:
  IgnoringSigpipe() : old_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~IgnoringSigpipe() { std::signal(SIGPIPE, old_); }
  IgnoringSigpipe(const IgnoringSigpipe&) = delete;
  IgnoringSigpipe& operator=(const IgnoringSigpipe&) = delete;

 private:
  void (*old_)(int);
};

}  // namespace lodwen
