// The window a long batch run shows on GTK: what is being searched, how far
// the run has got, and the button that stops it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "core/texts.h"
#include "search/search_progress.h"

namespace lodwen {

// Its window role, for tools that see only the X11 windows.
inline constexpr const char* kProgressRole = "lodwen-progress";

class ProgressWindow {
 public:
  // `stop` runs when the button is pressed, Escape is typed or the window
  // is closed.
  ProgressWindow(const std::string& title, const Texts& texts, std::function<void()> stop);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void Show();
  void Update(const SearchProgress::Snapshot& now);
  // The button and Escape no longer stop anything: the stop is under way.
  void Stopping();

 private:
  static void OnCancel(GtkButton*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  void Stop();

  const Texts& texts_;
  std::function<void()> stop_;
  GtkWidget* window_;
  GtkWidget* file_;
  GtkWidget* count_;
  GtkWidget* bar_;
  GtkWidget* button_;
  bool stopping_ = false;
};

}  // namespace lodwen
