// The main window TsumFrm on GTK 3: a fixed 200 x 124 layout of the label,
// the key entry, three check buttons and the settings button. Its controls
// are the program's held settings.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "core/texts.h"

namespace lodwen {

// The client area and the window's place on screen, in pixels.
inline constexpr int kClientWidth = 200;
inline constexpr int kClientHeight = 124;
inline constexpr int kWindowLeft = 205;
inline constexpr int kWindowTop = 126;
// The main window's role, beside those of the dialogs.
inline constexpr const char* kMainWindowRole = "lodwen-main";

// Installs the program's style for the default screen: the window's font
// (with Japanese Gothic fonts to fall back on) at 12 pixels, and controls
// compact enough to keep the classic sizes.
void InstallStyle(const Texts& texts);

class MainWindow final : public HeldSettings {
 public:
  // `onButton1` runs when the settings button is pressed; `onClose` when the
  // user closes the window.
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
  GtkWidget* label10() const { return label10_; }
  GtkWidget* txtKEY() const { return txtKEY_; }
  GtkWidget* chkMOJI() const { return chkMOJI_; }
  GtkWidget* chkLINE() const { return chkLINE_; }
  GtkWidget* chkCMT() const { return chkCMT_; }
  GtkWidget* button1() const { return button1_; }

 private:
  static void OnClicked(GtkButton*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnRealize(GtkWidget* widget, gpointer);
  static void OnFixedAllocated(GtkWidget* fixed, GdkRectangle* allocation, gpointer self);

  GtkWidget* Put(GtkWidget* widget, const char* name, int left, int top, int width, int height);

  struct Placed {
    GtkWidget* widget;
    GdkRectangle rectangle;  // in the client area
  };
  std::vector<Placed> placed_;
  std::function<void()> onButton1_;
  std::function<void()> onClose_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* label10_ = nullptr;
  GtkWidget* txtKEY_ = nullptr;
  GtkWidget* chkMOJI_ = nullptr;
  GtkWidget* chkLINE_ = nullptr;
  GtkWidget* chkCMT_ = nullptr;
  GtkWidget* button1_ = nullptr;
  // The key as held, and the text the entry was given for it: a key that is
  // not UTF-8 (a settings file from the Windows program) is shown readably
  // but kept byte for byte until the user edits it.
  Bytes heldKey_;
  std::string shownKey_;
};

}  // namespace lodwen
