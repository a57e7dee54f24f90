// The settings window (TsumFrm) as both desktop programs build it: its frame
// and its controls, written once. Each platform turns a control's kind into
// its own widgets; the tests that look at the real windows check them against
// this table. Sizes are pixels at 96 dots per inch, the classic screen.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/texts.h"
#include "settings/search_settings.h"

namespace lodwen::settings_window {

enum class Kind { kLabel, kEdit, kCheckBox, kPushButton };

// In the window's client area.
struct Rect {
  int left, top, width, height;
};

// A text of the program's, in whichever encoding the platform shows.
using Caption = std::string_view Texts::*;

// Tab passes the label by.
inline constexpr int kNoTabStop = -1;

struct Control {
  std::string_view name;
  Kind kind;
  Rect rect;
  Caption caption;  // nullptr: the control starts empty
  int tabOrder;     // 0 first, or kNoTabStop
  // The setting a check box shows (one of kFlagSettings); nullptr for the rest.
  bool SearchSettings::*flag = nullptr;
};

// Where each control sits in kControls, which is also the order in which
// they are created.
enum Index : std::size_t {
  kLabel10,
  kTxtKey,
  kChkMoji,
  kChkLine,
  kChkCmt,
  kButton1,
  kControlCount
};

inline constexpr std::array<Control, kControlCount> kControls{{
    {"Label10", Kind::kLabel, {8, 12, 24, 12}, &Texts::searchLabel, kNoTabStop},
    {"txtKEY", Kind::kEdit, {36, 8, 145, 20}, nullptr, 0},
    {"chkMOJI", Kind::kCheckBox, {36, 32, 149, 17}, &Texts::mojiCaption, 1, &SearchSettings::moji},
    {"chkLINE", Kind::kCheckBox, {36, 52, 149, 17}, &Texts::lineCaption, 2, &SearchSettings::line},
    {"chkCMT", Kind::kCheckBox, {36, 72, 149, 17}, &Texts::cmtCaption, 3, &SearchSettings::cmt},
    {"Button1", Kind::kPushButton, {32, 96, 157, 21}, &Texts::buttonCaption, 4},
}};

struct Frame {
  std::string_view name;  // the window class on Windows, the widget name on GTK
  Caption caption;
  int left, top;  // of the whole window, on the screen
  int clientWidth, clientHeight;
  Caption fontName;
  int fontHeight;  // character height, internal leading excluded
};

inline constexpr Frame kFrame{
    .name = "TsumFrm",
    .caption = &Texts::windowCaption,
    .left = 205,
    .top = 126,
    .clientWidth = 200,
    .clientHeight = 124,
    .fontName = &Texts::fontName,
    .fontHeight = 12,
};

// The control's caption in `texts`; empty for a control without one.
constexpr std::string_view CaptionIn(const Texts& texts, const Control& control) {
  return control.caption != nullptr ? texts.*control.caption : std::string_view();
}

// Windows visits tab stops in creation order, so the table lists them in
// their tab order, and every one of them has a place in it.
constexpr bool TabStopsFollowTheTable() {
  int next = 0;
  for (const Control& control : kControls) {
    if (control.tabOrder == kNoTabStop) continue;
    if (control.tabOrder != next) return false;
    ++next;
  }
  return true;
}
static_assert(TabStopsFollowTheTable());

// The windows read and set the flags through their check boxes alone, so
// every flag needs exactly one, and every check box shows a flag.
constexpr bool EachFlagHasOneCheckBox() {
  for (const FlagSetting& setting : kFlagSettings) {
    int boxes = 0;
    for (const Control& control : kControls) {
      if (control.flag == setting.member) ++boxes;
    }
    if (boxes != 1) return false;
  }
  for (const Control& control : kControls) {
    if (control.kind != Kind::kCheckBox) {
      if (control.flag != nullptr) return false;
      continue;
    }
    bool known = false;
    for (const FlagSetting& setting : kFlagSettings)
      known = known || control.flag == setting.member;
    if (!known) return false;
  }
  return true;
}
static_assert(EachFlagHasOneCheckBox());

// Calls `visit(index, flag)` for each check box, in the table's order.
template <typename Visit>
void ForEachCheckBox(Visit visit) {
  for (std::size_t i = 0; i < kControlCount; ++i) {
    if (kControls[i].flag != nullptr) visit(static_cast<Index>(i), kControls[i].flag);
  }
}

}  // namespace lodwen::settings_window
