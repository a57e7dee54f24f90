#include "host/gtk/wayland_probe.h"

#include <wayland-client.h>

#include <string_view>

namespace lodwen {
namespace {

struct Offered {
  bool seat = false;
  bool dataControl = false;
};

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  Offered& offered = *static_cast<Offered*>(data);
  const std::string_view name = interface;
  if (name == "wl_seat") offered.seat = true;
  // The names the Wayland holder binds; the probe needs no more than them.
  if (name == "zwlr_data_control_manager_v1" || name == "ext_data_control_manager_v1") {
    offered.dataControl = true;
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kListener{OnGlobal, OnGlobalRemove};

}  // namespace

WaylandSelection ProbeWaylandSelection(const std::string& displayName) {
  wl_display* display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
  if (display == nullptr) return WaylandSelection::kUnreachable;
  Offered offered;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &offered);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered || !offered.seat) return WaylandSelection::kUnreachable;
  return offered.dataControl ? WaylandSelection::kDataControl : WaylandSelection::kFocusOnly;
}

WaylandSelection WaylandProbe::Selection(const std::string& displayName) {
  if (!answer_ || asked_ != displayName) {
    answer_ = ProbeWaylandSelection(displayName);
    asked_ = displayName;
  }
  return *answer_;
}

}  // namespace lodwen
