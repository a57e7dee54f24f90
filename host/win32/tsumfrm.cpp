/*
 * Builds the settings window from its description tables as a Form. Each control gets a window
 * class and style from its kind, a tab stop if it has a tab order, and an id from its index, and
 * the controls are created in table order. Once the window exists, Get and Set move settings
 * between SearchSettings and the key edit field and the check boxes, which ForEachCheckBox pairs
 * with their members. Commands reach OnCommand, which runs the first button's handler through
 * RunHandler.
 */
#include "host/win32/tsumfrm.h"

#include <array>
#include <string>

#include "host/win32/win32_names.h"

namespace lodwen {
namespace {

namespace sw = settings_window;

struct ControlClass {
  const char* className;
  DWORD style;  // besides WS_TABSTOP for a tab stop
  DWORD exStyle;
};

// Push buttons, and any kind not named in the switch, fall through to a plain push button.
ControlClass ClassOf(sw::Kind kind) {
  switch (kind) {
    case sw::Kind::kLabel:
      return {"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case sw::Kind::kEdit:
      return {"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case sw::Kind::kCheckBox:
      return {"BUTTON", BS_AUTOCHECKBOX, 0};
    case sw::Kind::kPushButton:
      break;
  }
  return {"BUTTON", BS_PUSHBUTTON, 0};
}

}  // namespace

void TsumFrm::Create() {
  const sw::Frame& frame = sw::kFrame;
  // Copied into a std::string so the class name is null-terminated and lives while Form::Create
  // uses it.
  const std::string className(frame.name);
  const win32::FormLayout form{
      .className = className.c_str(),
      .caption = texts_.*frame.caption,
      .left = frame.left,
      .top = frame.top,
      .clientWidth = frame.clientWidth,
      .clientHeight = frame.clientHeight,
      // A fixed single border: caption, system menu and close box, nothing
      // to resize, minimise or maximise.
      .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
      .exStyle = 0,
      .fontName = texts_.*frame.fontName,
      .fontHeight = frame.fontHeight,
      .fontCharset = SHIFTJIS_CHARSET,
  };
  std::array<win32::ControlLayout, sw::kControlCount> controls{};
  for (std::size_t i = 0; i < sw::kControlCount; ++i) {
    const sw::Control& control = sw::kControls[i];
    const ControlClass kind = ClassOf(control.kind);
    // Controls marked kNoTabStop get no WS_TABSTOP, so Tab and Shift+Tab in the message loop skip
    // them.
    const DWORD tabStop = control.tabOrder != sw::kNoTabStop ? WS_TABSTOP : 0;
    controls[i] = {kind.className,
                   sw::CaptionIn(texts_, control),
                   control.rect.left,
                   control.rect.top,
                   control.rect.width,
                   control.rect.height,
                   tabStop | kind.style,
                   kind.exStyle,
                   ControlId(static_cast<sw::Index>(i))};
  }
  // Form::Create throws if the window cannot be made, so the steps below only run once there is a
  // window and controls.
  Form::Create(form, controls);
  // The edit field sets no limit of its own (0: the largest the system allows).
  SendMessageW(Control(ControlId(sw::kTxtKey)), EM_SETLIMITTEXT, 0, 0);
  // Comes after Create, because handle() is null until the window exists.
  desktop_.SetOwner(handle());
  handlers_.FormCreate();
}

SearchSettings TsumFrm::Get() const {
  SearchSettings settings;
  const HWND edit = Control(ControlId(sw::kTxtKey));
  // Read as UTF-16 and made code page 932 as a Japanese system's
  // GetWindowTextA makes it, so the same key lands in lodwen.ini everywhere.
  const int length = GetWindowTextLengthW(edit);
  // An empty field leaves settings.key as the default SearchSettings gives it.
  if (length > 0) {
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(edit, text.data(), length + 1);
    // GetWindowTextLengthW may report more than GetWindowTextW copies, so the string is cut to
    // what was copied, or to empty if nothing was.
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    settings.key = win32::TypedBytes(text);
  }
  sw::ForEachCheckBox(
      [&](sw::Index box, bool SearchSettings::*flag) { settings.*flag = Checked(box); });
  return settings;
}

void TsumFrm::Set(const SearchSettings& settings) {
  SetWindowTextW(Control(ControlId(sw::kTxtKey)), win32::FromCodePage(settings.key).c_str());
  sw::ForEachCheckBox(
      [&](sw::Index box, bool SearchSettings::*flag) { SetChecked(box, settings.*flag); });
}

bool TsumFrm::Checked(sw::Index index) const {
  return SendMessageW(Control(ControlId(index)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TsumFrm::SetChecked(sw::Index index, bool checked) {
  SendMessageW(Control(ControlId(index)), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TsumFrm::OnCommand(int id, int notification) {
  // Every other command and notification is ignored.
  if (id == ControlId(sw::kButton1) && notification == BN_CLICKED) {
    RunHandler(desktop_, texts_, [this] { handlers_.Button1Click(); });
  }
}

}  // namespace lodwen
