// The main window TsumFrm on GTK 3: the settings window's table laid out in
// a GtkFixed, the label, the key entry, three check buttons and the settings
// button. Its controls are the program's held settings.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <string>

#include "app/run_control.h"
#include "app/settings_window.h"
#include "core/texts.h"

namespace lodwen {

// The main window's role, beside those of the dialogs.
inline constexpr const char* kMainWindowRole = "lodwen-main";

// Installs the program's style for the default screen: the window's font
// (with Japanese Gothic fonts to fall back on) at 12 pixels, and controls
// compact enough to keep the classic sizes.
void InstallStyle(const Texts& texts);

class MainWindow final : public HeldSettings {
 public:
  // `onButton1` runs when the settings button is pressed, from the main loop
  // right after the press; `onClose` when the user closes the window.
  MainWindow(const Texts& texts, std::function<void()> onButton1, std::function<void()> onClose);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  SearchSettings Get() const override;
  void Set(const SearchSettings& settings) override;

  // Shows the window at its place, the key entry focused.
  void Show();

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  GtkWidget* fixed() const { return fixed_; }
  GtkWidget* control(settings_window::Index index) const { return controls_[index]; }

 private:
  static void OnClicked(GtkButton*, gpointer self);
  static gboolean RunClick(gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnRealize(GtkWidget* widget, gpointer);
  static void OnFixedAllocated(GtkWidget* fixed, GdkRectangle* allocation, gpointer self);

  GtkToggleButton* Check(settings_window::Index index) const {
    return GTK_TOGGLE_BUTTON(controls_[index]);
  }
  GtkEntry* KeyEntry() const { return GTK_ENTRY(controls_[settings_window::kTxtKey]); }

  std::function<void()> onButton1_;
  std::function<void()> onClose_;
  guint pendingClick_ = 0;
  bool handlerRunning_ = false;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  // In the table's order.
  std::array<GtkWidget*, settings_window::kControlCount> controls_{};
  // The key as held, and the text the entry was given for it: a key that is
  // not UTF-8 (a settings file from the Windows program) is shown readably
  // but kept byte for byte until the user edits it.
  Bytes heldKey_;
  std::string shownKey_;
};

}  // namespace lodwen
