#include "host/gtk/main_window.h"

#include <string_view>

#include "host/gtk/gtk_desktop.h"

namespace lodwen {
namespace {

namespace sw = settings_window;

// The texts are views into one table, not NUL-terminated strings.
std::string Caption(std::string_view text) {
  return std::string(text);
}

GtkWidget* NewControl(const sw::Control& control, const Texts& texts) {
  const std::string caption = Caption(sw::CaptionIn(texts, control));
  switch (control.kind) {
    case sw::Kind::kLabel: {
      GtkWidget* label = gtk_label_new(caption.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
      return label;
    }
    case sw::Kind::kEdit: {
      GtkWidget* entry = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);  // the size request decides, not the font
      return entry;
    }
    case sw::Kind::kCheckBox:
      return gtk_check_button_new_with_label(caption.c_str());
    case sw::Kind::kPushButton:
      break;
  }
  return gtk_button_new_with_label(caption.c_str());
}

// A screen reader names an entry by the label just before it, as Windows'
// accessibility does from the window order: the label-for / labelled-by
// relation, and the label's text as the entry's own accessible name, since
// some readers take only the name. The label still takes no focus.
void NameEntriesByTheirLabels(GtkWidget* const* controls) {
  for (std::size_t i = 1; i < sw::kControlCount; ++i) {
    if (sw::kControls[i].kind != sw::Kind::kEdit || sw::kControls[i - 1].kind != sw::Kind::kLabel) {
      continue;
    }
    GtkLabel* label = GTK_LABEL(controls[i - 1]);
    gtk_label_set_mnemonic_widget(label, controls[i]);
    atk_object_set_name(gtk_widget_get_accessible(controls[i]), gtk_label_get_text(label));
  }
}

}  // namespace

void InstallStyle(const Texts& texts) {
  // The classic window font first; fontconfig offers no such family on Linux,
  // so the IPA Gothic fonts follow, which keep the Japanese glyph forms.
  std::string css = "* { font-family: \"";
  css += texts.*sw::kFrame.fontName;
  css += "\", \"IPAPGothic\", \"IPAGothic\", \"Noto Sans CJK JP\", sans-serif; font-size: ";
  css += std::to_string(sw::kFrame.fontHeight);
  css += "px; }\n";
  // Controls compact enough for their classic sizes, in the main window only.
  for (const char* rule : {
           "entry { min-height: 0; padding: 0 3px; }",
           "button { min-height: 0; min-width: 0; padding: 0 4px; }",
           "checkbutton { min-height: 0; padding: 0; }",
           "checkbutton check { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; padding: 0; "
           "-gtk-icon-transform: none; }",
           "label { min-height: 0; padding: 0; }",
       }) {
    css += "#";
    css += sw::kFrame.name;
    css += " ";
    css += rule;
    css += "\n";
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

MainWindow::MainWindow(const Texts& texts, std::function<void()> onButton1,
                       std::function<void()> onClose)
    : onButton1_(std::move(onButton1)), onClose_(std::move(onClose)) {
  const sw::Frame& frame = sw::kFrame;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_widget_set_name(window_, std::string(frame.name).c_str());
  gtk_window_set_role(GTK_WINDOW(window_), kMainWindowRole);
  gtk_window_set_title(GTK_WINDOW(window_), Caption(texts.*frame.caption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), nullptr);

  fixed_ = gtk_fixed_new();
  gtk_widget_set_size_request(fixed_, frame.clientWidth, frame.clientHeight);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  g_signal_connect_after(fixed_, "size-allocate", G_CALLBACK(OnFixedAllocated), this);

  for (std::size_t i = 0; i < sw::kControlCount; ++i) {
    const sw::Control& control = sw::kControls[i];
    GtkWidget* widget = NewControl(control, texts);
    gtk_widget_set_name(widget, std::string(control.name).c_str());
    gtk_widget_set_size_request(widget, control.rect.width, control.rect.height);
    gtk_fixed_put(GTK_FIXED(fixed_), widget, control.rect.left, control.rect.top);
    // Only the tab stops take focus; GTK's keyboard order follows their
    // places (top to bottom), which is the table's tab order.
    if (control.tabOrder == sw::kNoTabStop) gtk_widget_set_can_focus(widget, FALSE);
    controls_[i] = widget;
  }
  NameEntriesByTheirLabels(controls_.data());
  g_signal_connect(controls_[sw::kButton1], "clicked", G_CALLBACK(OnClicked), this);
  gtk_widget_show_all(fixed_);
}

MainWindow::~MainWindow() {
  if (pendingClick_ != 0) g_source_remove(pendingClick_);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

// GtkFixed gives a control at least its natural size, and a fallback font
// can make a text a pixel taller than the classic one (IPA Gothic's 12-pixel
// line is 13 high), so every control is given its exact rectangle again.
void MainWindow::OnFixedAllocated(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  const auto& controls = static_cast<MainWindow*>(self)->controls_;
  for (std::size_t i = 0; i < sw::kControlCount; ++i) {
    const sw::Rect& rect = sw::kControls[i].rect;
    GdkRectangle exact{allocation->x + rect.left, allocation->y + rect.top, rect.width,
                       rect.height};
    gtk_widget_size_allocate(controls[i], &exact);
  }
}

void MainWindow::OnRealize(GtkWidget* widget, gpointer) {
  // Title, border and close box only: no minimise or maximise box and no
  // resizing frame, where the window manager honours these hints.
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      gdkWindow, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

// A click may come from an assistive tool's action, inside the accessibility
// bridge's own handling of the bus call; a modal loop started there (the
// notice) would leave that call unanswered and the bus stalled for good. So
// the handler runs from the main loop, ahead of any input queued after the
// click, as it would have run in the click. One press at a time: a press
// made while one waits or runs (which only an action can make past the
// notice's modal grab) is dropped, as the grab drops a click.
void MainWindow::OnClicked(GtkButton*, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  if (window.pendingClick_ != 0 || window.handlerRunning_) return;
  window.pendingClick_ = g_idle_add_full(G_PRIORITY_HIGH, RunClick, self, nullptr);
}

gboolean MainWindow::RunClick(gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  window.pendingClick_ = 0;
  window.handlerRunning_ = true;
  window.onButton1_();
  window.handlerRunning_ = false;
  return G_SOURCE_REMOVE;
}

gboolean MainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->onClose_();
  return TRUE;  // the window lives as long as the program
}

SearchSettings MainWindow::Get() const {
  SearchSettings settings;
  const std::string text = gtk_entry_get_text(KeyEntry());
  settings.key = text == shownKey_ ? heldKey_ : text;
  sw::ForEachCheckBox([&](sw::Index box, bool SearchSettings::*flag) {
    settings.*flag = gtk_toggle_button_get_active(Check(box));
  });
  return settings;
}

void MainWindow::Set(const SearchSettings& settings) {
  heldKey_ = settings.key;
  shownKey_ = DisplayText(settings.key);
  gtk_entry_set_text(KeyEntry(), shownKey_.c_str());
  sw::ForEachCheckBox([&](sw::Index box, bool SearchSettings::*flag) {
    gtk_toggle_button_set_active(Check(box), settings.*flag);
  });
}

void MainWindow::Show() {
  gtk_window_move(GTK_WINDOW(window_), sw::kFrame.left, sw::kFrame.top);
  gtk_widget_grab_focus(controls_[sw::kTxtKey]);
  gtk_widget_show(window_);
}

}  // namespace lodwen
