// The main window: the settings window of settings mode, whose controls hold
// the settings for the whole run.
#pragma once

#include <windows.h>

#include "app/run_control.h"
#include "host/win32/forms.h"
#include "host/win32/win32_desktop.h"

namespace lodwen {

class TsumFrm final : public win32::Form, public HeldSettings {
 public:
  enum ControlId : int {
    kLabel10 = 100,
    kTxtKey = 101,
    kChkMoji = 102,
    kChkLine = 103,
    kChkCmt = 104,
    kButton1 = 105,
  };

  TsumFrm(HINSTANCE instance, const Host& host, Win32Desktop& desktop)
      : Form(instance), desktop_(desktop), texts_(host.texts), handlers_(host, *this) {}

  // Creates the window and its controls, hidden, and runs FormCreate on them
  // before anything else happens.
  void Create();

  SearchSettings Get() const override;
  void Set(const SearchSettings& settings) override;

 private:
  void OnCommand(int id, int notification) override;
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);

  Win32Desktop& desktop_;
  const Texts& texts_;
  MainForm handlers_;
};

}  // namespace lodwen
