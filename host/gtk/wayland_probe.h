// What a Wayland compositor lets a client do with the clipboard, asked once
// over a short connection of its own.
#pragma once

#include <optional>
#include <string>

namespace lodwen {

enum class WaylandSelection {
  kUnreachable,  // no such display, or it offers no seat
  kDataControl,  // a windowless client may set and keep the selection
  kFocusOnly     // only a focused window may set it (GNOME's compositor)
};

// `displayName` as WAYLAND_DISPLAY names it; empty for the default.
WaylandSelection ProbeWaylandSelection(const std::string& displayName);

// The answer for a display, kept: the fork before GTK and the clipboard's
// choice of route ask about the same display, and each question costs a
// connection to the compositor.
class WaylandProbe {
 public:
  // What ProbeWaylandSelection answers for `displayName`, asked only when
  // the answer kept is for another display or there is none yet.
  WaylandSelection Selection(const std::string& displayName);

 private:
  std::string asked_;
  std::optional<WaylandSelection> answer_;
};

}  // namespace lodwen
