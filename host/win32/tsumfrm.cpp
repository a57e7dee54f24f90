#include "host/win32/tsumfrm.h"

#include <vector>

namespace lodwen {

void TsumFrm::Create() {
  const win32::FormLayout form{
      .className = "TsumFrm",
      .caption = texts_.windowCaption,
      .left = 205,
      .top = 126,
      .clientWidth = 200,
      .clientHeight = 124,
      // A fixed single border: caption, system menu and close box, nothing
      // to resize, minimise or maximise.
      .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
      .exStyle = 0,
      .fontName = texts_.fontName,
      .fontHeight = 12,
      .fontCharset = SHIFTJIS_CHARSET,
  };
  constexpr DWORD kCheckBox = WS_TABSTOP | BS_AUTOCHECKBOX;
  const win32::ControlLayout controls[] = {
      {"STATIC", texts_.searchLabel, 8, 12, 24, 12, SS_LEFT | SS_NOPREFIX, 0, kLabel10},
      {"EDIT", "", 36, 8, 145, 20, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
       kTxtKey},
      {"BUTTON", texts_.mojiCaption, 36, 32, 149, 17, kCheckBox, 0, kChkMoji},
      {"BUTTON", texts_.lineCaption, 36, 52, 149, 17, kCheckBox, 0, kChkLine},
      {"BUTTON", texts_.cmtCaption, 36, 72, 149, 17, kCheckBox, 0, kChkCmt},
      {"BUTTON", texts_.buttonCaption, 32, 96, 157, 21, WS_TABSTOP | BS_PUSHBUTTON, 0, kButton1},
  };
  Form::Create(form, controls);
  // The edit field sets no limit of its own (0: the largest the system allows).
  SendMessageA(Control(kTxtKey), EM_SETLIMITTEXT, 0, 0);
  desktop_.SetOwner(handle());
  handlers_.FormCreate();
}

SearchSettings TsumFrm::Get() const {
  SearchSettings settings;
  const HWND edit = Control(kTxtKey);
  const int length = GetWindowTextLengthA(edit);
  if (length > 0) {
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(edit, text.data(), length + 1);
    settings.key.assign(text.data(), static_cast<std::size_t>(got > 0 ? got : 0));
  }
  settings.moji = Checked(kChkMoji);
  settings.line = Checked(kChkLine);
  settings.cmt = Checked(kChkCmt);
  return settings;
}

void TsumFrm::Set(const SearchSettings& settings) {
  SetWindowTextA(Control(kTxtKey), settings.key.c_str());
  SetChecked(kChkMoji, settings.moji);
  SetChecked(kChkLine, settings.line);
  SetChecked(kChkCmt, settings.cmt);
}

bool TsumFrm::Checked(int id) const {
  return SendMessageA(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TsumFrm::SetChecked(int id, bool checked) {
  SendMessageA(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TsumFrm::OnCommand(int id, int notification) {
  if (id == kButton1 && notification == BN_CLICKED) {
    RunHandler(desktop_, [this] { handlers_.Button1Click(); });
  }
}

}  // namespace lodwen
