#include "host/gtk/main_window.h"

#include <string_view>

#include "host/gtk/gtk_desktop.h"

namespace lodwen {
namespace {

// The texts are views into one table, not NUL-terminated strings.
std::string Caption(std::string_view text) {
  return std::string(text);
}

}  // namespace

void InstallStyle(const Texts& texts) {
  // The classic window font first; fontconfig offers no such family on Linux,
  // so the IPA Gothic fonts follow, which keep the Japanese glyph forms.
  const std::string css =
      "* { font-family: \"" + std::string(texts.fontName) +
      "\", \"IPAPGothic\", \"IPAGothic\", \"Noto Sans CJK JP\", sans-serif; font-size: 12px; }\n"
      "#TsumFrm entry { min-height: 0; padding: 0 3px; }\n"
      "#TsumFrm button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
      "#TsumFrm checkbutton { min-height: 0; padding: 0; }\n"
      "#TsumFrm checkbutton check { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; "
      "padding: 0; -gtk-icon-transform: none; }\n"
      "#TsumFrm label { min-height: 0; padding: 0; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

MainWindow::MainWindow(const Texts& texts, std::function<void()> onButton1,
                       std::function<void()> onClose)
    : onButton1_(std::move(onButton1)), onClose_(std::move(onClose)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_widget_set_name(window_, "TsumFrm");
  gtk_window_set_role(GTK_WINDOW(window_), kMainWindowRole);
  gtk_window_set_title(GTK_WINDOW(window_), Caption(texts.windowCaption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), nullptr);

  fixed_ = gtk_fixed_new();
  gtk_widget_set_size_request(fixed_, kClientWidth, kClientHeight);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  g_signal_connect_after(fixed_, "size-allocate", G_CALLBACK(OnFixedAllocated), this);

  label10_ = Put(gtk_label_new(Caption(texts.searchLabel).c_str()), "Label10", 8, 12, 24, 12);
  gtk_label_set_xalign(GTK_LABEL(label10_), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(label10_), 0.0f);
  txtKEY_ = Put(gtk_entry_new(), "txtKEY", 36, 8, 145, 20);
  gtk_entry_set_width_chars(GTK_ENTRY(txtKEY_), 1);  // the size request decides, not the font
  chkMOJI_ = Put(gtk_check_button_new_with_label(Caption(texts.mojiCaption).c_str()), "chkMOJI", 36,
                 32, 149, 17);
  chkLINE_ = Put(gtk_check_button_new_with_label(Caption(texts.lineCaption).c_str()), "chkLINE", 36,
                 52, 149, 17);
  chkCMT_ = Put(gtk_check_button_new_with_label(Caption(texts.cmtCaption).c_str()), "chkCMT", 36,
                72, 149, 17);
  button1_ = Put(gtk_button_new_with_label(Caption(texts.buttonCaption).c_str()), "Button1", 32, 96,
                 157, 21);
  g_signal_connect(button1_, "clicked", G_CALLBACK(OnClicked), this);
  // Only the entry, the check buttons and the button take focus; GTK's
  // keyboard order follows their places (top to bottom), which is the
  // classic tab order.
  gtk_widget_set_can_focus(label10_, FALSE);
  gtk_widget_show_all(fixed_);
}

MainWindow::~MainWindow() {
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

GtkWidget* MainWindow::Put(GtkWidget* widget, const char* name, int left, int top, int width,
                           int height) {
  gtk_widget_set_name(widget, name);
  gtk_widget_set_size_request(widget, width, height);
  gtk_fixed_put(GTK_FIXED(fixed_), widget, left, top);
  placed_.push_back({widget, {left, top, width, height}});
  return widget;
}

// GtkFixed gives a control at least its natural size, and a fallback font
// can make a text a pixel taller than the classic one (IPA Gothic's 12-pixel
// line is 13 high), so every control is given its exact rectangle again.
void MainWindow::OnFixedAllocated(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  for (const Placed& p : static_cast<MainWindow*>(self)->placed_) {
    GdkRectangle exact = p.rectangle;
    exact.x += allocation->x;
    exact.y += allocation->y;
    gtk_widget_size_allocate(p.widget, &exact);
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

void MainWindow::OnClicked(GtkButton*, gpointer self) {
  static_cast<MainWindow*>(self)->onButton1_();
}

gboolean MainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->onClose_();
  return TRUE;  // the window lives as long as the program
}

SearchSettings MainWindow::Get() const {
  SearchSettings settings;
  const std::string text = gtk_entry_get_text(GTK_ENTRY(txtKEY_));
  settings.key = text == shownKey_ ? heldKey_ : text;
  settings.moji = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chkMOJI_));
  settings.line = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chkLINE_));
  settings.cmt = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chkCMT_));
  return settings;
}

void MainWindow::Set(const SearchSettings& settings) {
  heldKey_ = settings.key;
  shownKey_ = DisplayText(settings.key);
  gtk_entry_set_text(GTK_ENTRY(txtKEY_), shownKey_.c_str());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chkMOJI_), settings.moji);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chkLINE_), settings.line);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chkCMT_), settings.cmt);
}

void MainWindow::Show() {
  gtk_window_move(GTK_WINDOW(window_), kWindowLeft, kWindowTop);
  gtk_widget_grab_focus(txtKEY_);
  gtk_widget_show(window_);
}

}  // namespace lodwen
