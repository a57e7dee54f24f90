// Puts text on the X11 clipboard so that it stays there after the program
// ends: a running clipboard manager is asked to keep it (GTK's store
// request); without one, a small background holder process takes it over.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace lodwen {

class ClipboardHandOver {
 public:
  // `holderPath`: the lodwen-clipboard-holder executable.
  explicit ClipboardHandOver(std::string holderPath) : holderPath_(std::move(holderPath)) {}
  ~ClipboardHandOver();
  ClipboardHandOver(const ClipboardHandOver&) = delete;
  ClipboardHandOver& operator=(const ClipboardHandOver&) = delete;

  // True once `bytes` (unchanged) is what the CLIPBOARD selection gives;
  // false, with the clipboard as it was, when it cannot be taken.
  bool Put(const std::string& bytes);
  // Before the program ends: lets a clipboard manager copy what we own.
  void StoreBeforeExit();

 private:
  bool PutWithManager(const std::string& bytes);
  bool PutWithHolder(const std::string& bytes);

  std::string holderPath_;
  std::string owned_;  // what this process serves itself, for the manager
  bool ownedByUs_ = false;
};

// Where the holder is: beside the executable (the build tree), else in the
// installed libexec directory relative to it.
std::string FindClipboardHolder(const std::string& executablePath);

}  // namespace lodwen
