#include "host/gtk/gtk_desktop.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "app/run_control.h"
#include "host/gtk/progress_window.h"
#include "search/progress_policy.h"
#include "search/search_progress.h"

namespace lodwen {

std::string DisplayText(const Bytes& bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

void ReportNoDisplay(const Texts& texts) {
  const auto named = [](const char* variable) {
    const char* value = g_getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string("(not set)");
  };
  std::fprintf(stderr, "lodwen: %.*s\nlodwen: no display: WAYLAND_DISPLAY=%s, DISPLAY=%s\n",
               static_cast<int>(texts.noDisplay.size()), texts.noDisplay.data(),
               named("WAYLAND_DISPLAY").c_str(), named("DISPLAY").c_str());
}

void GtkDesktop::PutClipboardText(ByteBuffer text) {
  switch (clipboard_.Put(std::move(text))) {
    case ClipboardHandOver::Outcome::kTaken:
      return;
    case ClipboardHandOver::Outcome::kNotTaken:
      throw Error(Bytes(texts_.cannotOpenClipboard));
    case ClipboardHandOver::Outcome::kTakenButLost:
      // Not "cannot open": the clipboard's old text is gone as well.
      throw Error(Bytes(texts_.cannotStoreClipboard));
  }
}

void GtkDesktop::StoreClipboardBeforeExit() {
  RunHandler(*this, texts_, [this] {
    if (!clipboard_.StoreBeforeExit()) throw Error(Bytes(texts_.cannotStoreClipboard));
  });
}

void GtkDesktop::ShowNotice(const Bytes& message) {
  RunDialog(GTK_MESSAGE_OTHER, kNoticeRole, message);
}

void GtkDesktop::ShowErrorBox(const Bytes& message) {
  RunDialog(GTK_MESSAGE_ERROR, kErrorBoxRole, message);
}

namespace {

// A notice whose text may show only once the clipboard has the report.
struct WaitingNotice {
  ClipboardHandOver* clipboard;
  std::string text;
};

gboolean OnNoticeFocused(GtkWidget* dialog, GdkEvent*, gpointer data) {
  const auto& notice = *static_cast<const WaitingNotice*>(data);
  if (notice.clipboard->FocusArrived()) g_object_set(dialog, "text", notice.text.c_str(), nullptr);
  return FALSE;
}

}  // namespace

void GtkDesktop::RunDialog(GtkMessageType type, const char* role, const Bytes& message) {
  const bool parented = mainWindow_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(mainWindow_));
  GtkWidget* dialog =
      gtk_message_dialog_new(parented ? mainWindow_ : nullptr, GTK_DIALOG_MODAL, type,
                             GTK_BUTTONS_NONE, "%s", DisplayText(message).c_str());
  // The button reads "OK" in every locale, as the Windows boxes do.
  if (type == GTK_MESSAGE_ERROR) {
    // GTK 3 message dialogs no longer show their type's icon by themselves;
    // the error box keeps the classic error sign.
    GtkWidget* icon = gtk_image_new_from_icon_name(kErrorIconName, GTK_ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(icon);
    // Setting an image makes the dialog untyped; it is still an error box
    // (for accessibility tools, too).
    g_object_set(dialog, "message-type", GTK_MESSAGE_ERROR, nullptr);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(dialog), DisplayText(title_).c_str());
  // A reader announces a box by its accessible name, which a message dialog
  // takes from its type ("Error", in the user's language) rather than its
  // title: both boxes are announced by the program's name, as on Windows.
  atk_object_set_name(gtk_widget_get_accessible(dialog), DisplayText(title_).c_str());
  gtk_window_set_role(GTK_WINDOW(dialog), role);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  // Without a shown main window the box is the application's only window and
  // must be found in the task bar.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), parented);
  // Where only a focused window may set the clipboard, the notice does, and
  // says so only once it has: a desktop that shows it without the focus
  // shows it empty until the user clicks it.
  WaitingNotice waiting{&clipboard_, DisplayText(message)};
  if (clipboard_.WaitsForFocus()) {
    g_object_set(dialog, "text", "", nullptr);
    g_signal_connect(dialog, "focus-in-event", G_CALLBACK(OnNoticeFocused), &waiting);
  }
#ifdef GDK_WINDOWING_WAYLAND
  // Presenting asks for the focus with the launch's activation token where
  // there is one; on Wayland a plain show would not hand the token over (on
  // X11 the shown window carries it).
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(dialog)))
    gtk_window_present(GTK_WINDOW(dialog));
#endif
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void GtkDesktop::RequestEnd() {
  endRequested_ = true;
  if (loopRunning_) gtk_main_quit();
}

void GtkDesktop::RequestEndStopped() {
  exitStatus_ = kStoppedExitStatus;
  RequestEnd();
}

namespace {

struct SearchRun {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  SearchProgress* progress = nullptr;
  std::unique_ptr<ProgressWindow> window;
  const std::string* title = nullptr;
  const Texts* texts = nullptr;
  std::exception_ptr failure;
  guint showTimer = 0;
  guint updateTimer = 0;
  guint graceTimer = 0;
  ~SearchRun() { g_main_loop_unref(loop); }
};

void RemoveSource(guint& id) {
  if (id != 0) g_source_remove(id);
  id = 0;
}

gboolean OnStuck(gpointer) {
  std::_Exit(kStoppedExitStatus);
}

void StopRun(SearchRun& run) {
  run.progress->RequestStop();
  if (run.graceTimer == 0) run.graceTimer = g_timeout_add(kProgressStopGraceMs, OnStuck, nullptr);
}

gboolean OnUpdate(gpointer data) {
  auto& run = *static_cast<SearchRun*>(data);
  if (run.window) run.window->Update(run.progress->Take());
  return G_SOURCE_CONTINUE;
}

gboolean OnShow(gpointer data) {
  auto& run = *static_cast<SearchRun*>(data);
  run.showTimer = 0;
  run.window = std::make_unique<ProgressWindow>(*run.title, *run.texts, [&run] { StopRun(run); });
  run.window->Update(run.progress->Take());
  run.window->Show();
  run.updateTimer = g_timeout_add(kProgressUpdateMs, OnUpdate, &run);
  return G_SOURCE_REMOVE;
}

gboolean OnSearchEnded(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

// The search runs on a thread of its own while this thread goes on serving
// the windows; only this thread touches GTK.
void GtkDesktop::RunSearch(SearchProgress& progress, const std::function<void()>& search) {
  SearchRun run;
  run.progress = &progress;
  run.title = &title_;
  run.texts = &texts_;
  run.showTimer = g_timeout_add(kProgressShowAfterMs, OnShow, &run);
  std::thread worker;
  try {
    worker = std::thread([&run, &search] {
      try {
        search();
      } catch (...) {
        run.failure = std::current_exception();
      }
      // At idle priority: input already queued, an Escape among it, is
      // handled before the run is seen to end, and its stop still wins.
      g_idle_add(OnSearchEnded, run.loop);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the run goes on here, as it did before it could
    // be shown.
    RemoveSource(run.showTimer);
    search();
    return;
  }
  g_main_loop_run(run.loop);
  worker.join();
  RemoveSource(run.showTimer);
  RemoveSource(run.updateTimer);
  RemoveSource(run.graceTimer);
  run.window.reset();
  if (run.failure) std::rethrow_exception(run.failure);
}

void GtkDesktop::RunLoop() {
  if (endRequested_) return;
  loopRunning_ = true;
  gtk_main();
  loopRunning_ = false;
}

}  // namespace lodwen
