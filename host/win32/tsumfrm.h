// The main window: the settings window of settings mode, whose controls hold
// the settings for the whole run.
#pragma once

#include <windows.h>

#include "app/run_control.h"
#include "app/settings_window.h"
#include "host/win32/forms.h"
#include "host/win32/win32_desktop.h"

namespace lodwen {

class TsumFrm final : public win32::Form, public HeldSettings {
 public:
  // The controls' ids follow their places in the table, from 100 on; the
  // end-to-end tests reach the controls by these numbers.
  static constexpr int ControlId(settings_window::Index index) {
    return 100 + static_cast<int>(index);
  }

  TsumFrm(HINSTANCE instance, const Host& host, Win32Desktop& desktop)
      : Form(instance), desktop_(desktop), texts_(host.texts), handlers_(host, *this) {}

  // Creates the window and its controls, hidden, and runs FormCreate on them
  // before anything else happens.
  void Create();

  SearchSettings Get() const override;
  void Set(const SearchSettings& settings) override;

 private:
  void OnCommand(int id, int notification) override;
  bool Checked(settings_window::Index index) const;
  void SetChecked(settings_window::Index index, bool checked);

  Win32Desktop& desktop_;
  const Texts& texts_;
  MainForm handlers_;
};

}  // namespace lodwen
