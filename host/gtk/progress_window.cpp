#include "host/gtk/progress_window.h"

#include <string>
#include <utility>

#include "host/gtk/gtk_desktop.h"
#include "search/progress_policy.h"

namespace lodwen {

ProgressWindow::ProgressWindow(const std::string& title, const Texts& texts,
                               std::function<void()> stop)
    : texts_(texts), stop_(std::move(stop)), window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, DisplayText(title).c_str());
  gtk_window_set_role(window, kProgressRole);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, 420, -1);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  GtkWidget* heading = gtk_label_new(Bytes(texts.searching).c_str());
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  file_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(file_), 0);
  // A long path keeps its start and its file name.
  gtk_label_set_ellipsize(GTK_LABEL(file_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(GTK_LABEL(file_), 50);
  count_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(count_), 0);
  bar_ = gtk_progress_bar_new();
  button_ = gtk_button_new_with_label(Bytes(texts.cancelCaption).c_str());
  gtk_widget_set_halign(button_, GTK_ALIGN_END);
  gtk_widget_set_can_default(button_, TRUE);
  for (GtkWidget* child : {heading, file_, count_, bar_, button_}) {
    gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window_), box);

  // A reader meets the window as a dialog and announces its description;
  // the bar is named by the heading, not by the count line that changes
  // before it.
  atk_object_set_role(gtk_widget_get_accessible(window_), ATK_ROLE_DIALOG);
  AtkObject* barObject = gtk_widget_get_accessible(bar_);
  AtkObject* headingObject = gtk_widget_get_accessible(heading);
  atk_object_set_name(barObject, gtk_label_get_text(GTK_LABEL(heading)));
  atk_object_add_relationship(barObject, ATK_RELATION_LABELLED_BY, headingObject);
  atk_object_add_relationship(headingObject, ATK_RELATION_LABEL_FOR, barObject);

  g_signal_connect(button_, "clicked", G_CALLBACK(OnCancel), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
}

ProgressWindow::~ProgressWindow() {
  gtk_widget_destroy(window_);
}

void ProgressWindow::Show() {
  gtk_widget_show_all(window_);
  // The busy pointer while the run searches, as Windows shows its
  // "working in background" one; the window goes when the run ends.
  GdkWindow* shown = gtk_widget_get_window(window_);
  if (GdkCursor* busy = gdk_cursor_new_from_name(gdk_window_get_display(shown), "progress")) {
    gdk_window_set_cursor(shown, busy);
    g_object_unref(busy);
  }
  gtk_widget_grab_default(button_);
  gtk_widget_grab_focus(button_);
  gtk_window_present(GTK_WINDOW(window_));
}

void ProgressWindow::Update(const SearchProgress::Snapshot& now) {
  gtk_label_set_text(GTK_LABEL(file_), DisplayText(now.file).c_str());
  const std::string count = FilesDoneText(texts_, now.filesDone, now.filesTotal);
  if (count != gtk_label_get_text(GTK_LABEL(count_))) {
    gtk_label_set_text(GTK_LABEL(count_), count.c_str());
    const std::string description = Bytes(texts_.searching) + " " + count;
    atk_object_set_description(gtk_widget_get_accessible(window_), description.c_str());
  }
  const double fraction = now.Fraction();
  if (fraction < 0) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
  } else {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), fraction);
  }
}

void ProgressWindow::Stopping() {
  stopping_ = true;
  gtk_widget_set_sensitive(button_, FALSE);
}

void ProgressWindow::Stop() {
  if (stopping_) return;
  Stopping();
  stop_();
}

void ProgressWindow::OnCancel(GtkButton*, gpointer self) {
  static_cast<ProgressWindow*>(self)->Stop();
}

gboolean ProgressWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ProgressWindow*>(self)->Stop();
  return TRUE;  // the run closes it once the search has ended
}

gboolean ProgressWindow::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<ProgressWindow*>(self)->Stop();
  return TRUE;
}

}  // namespace lodwen
