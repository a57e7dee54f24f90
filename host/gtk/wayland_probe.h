// What a Wayland compositor lets a client do with the clipboard, asked once
// over a short connection of its own.
#pragma once

#include <string>

namespace lodwen {

enum class WaylandSelection {
  kUnreachable,  // no such display, or it offers no seat
  kDataControl,  // a windowless client may set and keep the selection
  kFocusOnly     // only a focused window may set it (GNOME's compositor)
};

// `displayName` as WAYLAND_DISPLAY names it; empty for the default.
WaylandSelection ProbeWaylandSelection(const std::string& displayName);

}  // namespace lodwen
