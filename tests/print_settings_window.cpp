// Prints the settings window's table as lines a shell script reads, one
// control a line in the table's order:
//
//   NAME KIND LEFT TOP WIDTH HEIGHT TAB
//
// KIND is label, edit, checkbox or button; the rectangle is in the client
// area at 96 DPI; TAB is the control's place in the tab order, or "-" where
// Tab passes it by. The end-to-end suites click and tab from these lines, so
// that they follow the table rather than a copy of it.
#include <cstdio>
#include <string>

#include "app/settings_window.h"

namespace {

namespace sw = lodwen::settings_window;

const char* KindName(sw::Kind kind) {
  switch (kind) {
    case sw::Kind::kLabel:
      return "label";
    case sw::Kind::kEdit:
      return "edit";
    case sw::Kind::kCheckBox:
      return "checkbox";
    case sw::Kind::kPushButton:
      return "button";
  }
  return "unknown";
}

}  // namespace

int main() {
  for (const sw::Control& control : sw::kControls) {
    const std::string name(control.name);
    const std::string tab =
        control.tabOrder == sw::kNoTabStop ? "-" : std::to_string(control.tabOrder);
    std::printf("%s %s %d %d %d %d %s\n", name.c_str(), KindName(control.kind), control.rect.left,
                control.rect.top, control.rect.width, control.rect.height, tab.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
