// The GTK main window and dialogs, checked in process on a real display
// (Xvfb in the test suite): every control's place, size, caption and the
// keyboard order, the held settings, and what the boxes show.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_window.h"
#include "core/texts.h"
#include "host/gtk/gtk_clipboard.h"
#include "host/gtk/gtk_desktop.h"
#include "host/gtk/main_window.h"
#include "host/gtk/progress_window.h"
#include "search/progress_policy.h"
#include "tests/gtk/gtk_test_init.h"

namespace lodwen {
namespace {

namespace sw = settings_window;

// Runs the main loop until `done` holds; false when the deadline passes.
bool IterateUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
  return true;
}

struct Geometry {
  int left, top, width, height;
  bool operator==(const Geometry&) const = default;
};

void PrintTo(const Geometry& g, std::ostream* out) {
  *out << g.left << "," << g.top << " " << g.width << "x" << g.height;
}

Geometry PlaceIn(GtkWidget* widget, GtkWidget* container) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, container, 0, 0, &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return {x, y, allocation.width, allocation.height};
}

std::string ButtonCaption(GtkWidget* button) {
  return gtk_button_get_label(GTK_BUTTON(button));
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(
        Utf8Texts(), [this] { ++button1Clicks_; }, [this] { ++closes_; });
    window_->Show();
    ASSERT_TRUE(IterateUntil([this] {
      GtkAllocation a;
      gtk_widget_get_allocation(window_->control(sw::kButton1), &a);
      return gtk_widget_get_mapped(GTK_WIDGET(window_->window())) && a.width > 1;
    })) << "the main window never appeared";
  }

  std::unique_ptr<MainWindow> window_;
  int button1Clicks_ = 0;
  int closes_ = 0;
};

// The widget's kind as the settings window's table names it.
std::optional<sw::Kind> KindOf(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return sw::Kind::kLabel;
  if (GTK_IS_ENTRY(widget)) return sw::Kind::kEdit;
  if (GTK_IS_CHECK_BUTTON(widget)) return sw::Kind::kCheckBox;
  if (GTK_IS_BUTTON(widget)) return sw::Kind::kPushButton;
  return std::nullopt;
}

std::string ShownCaption(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_BUTTON(widget)) return ButtonCaption(widget);
  return gtk_entry_get_text(GTK_ENTRY(widget));
}

// The client area's widgets, in the order they were put there.
std::vector<GtkWidget*> ClientWidgets(const MainWindow& window) {
  std::vector<GtkWidget*> widgets;
  GList* children = gtk_container_get_children(GTK_CONTAINER(window.fixed()));
  for (GList* child = children; child != nullptr; child = child->next) {
    widgets.push_back(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return widgets;
}

TEST_F(MainWindowTest, ControlsAreTheSettingsWindowTable) {
  const Texts& t = Utf8Texts();
  const std::vector<GtkWidget*> widgets = ClientWidgets(*window_);
  ASSERT_EQ(widgets.size(), sw::kControlCount) << "every control and nothing else";
  for (std::size_t i = 0; i < sw::kControlCount; ++i) {
    const sw::Control& c = sw::kControls[i];
    GtkWidget* widget = widgets[i];
    EXPECT_EQ(widget, window_->control(static_cast<sw::Index>(i))) << c.name;
    EXPECT_EQ(gtk_widget_get_name(widget), c.name);
    EXPECT_EQ(KindOf(widget), c.kind) << c.name;
    EXPECT_EQ(PlaceIn(widget, window_->fixed()),
              (Geometry{c.rect.left, c.rect.top, c.rect.width, c.rect.height}))
        << c.name;
    EXPECT_EQ(ShownCaption(widget), sw::CaptionIn(t, c)) << c.name;
    EXPECT_EQ(gtk_widget_get_can_focus(widget) != FALSE, c.tabOrder != sw::kNoTabStop) << c.name;
    // The content fits: the style keeps each control's own minimum within its
    // classic size (a label line of the fallback font may be one pixel taller).
    int minimumWidth = 0, minimumHeight = 0;
    gtk_widget_get_preferred_width(widget, &minimumWidth, nullptr);
    gtk_widget_get_preferred_height(widget, &minimumHeight, nullptr);
    EXPECT_LE(minimumWidth, c.rect.width) << c.name;
    EXPECT_LE(minimumHeight, c.rect.height + 1) << c.name;
    if (GTK_IS_ENTRY(widget)) {
      EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(widget)), 0) << "the entry sets no limit";
    }
  }
  // The check buttons' box is on the left: their caption starts right of it.
  for (GtkWidget* check : widgets) {
    if (!GTK_IS_CHECK_BUTTON(check)) continue;
    const Geometry caption = PlaceIn(gtk_bin_get_child(GTK_BIN(check)), check);
    EXPECT_GE(caption.left, 13) << gtk_widget_get_name(check);
    EXPECT_LE(caption.left + caption.width, 149) << gtk_widget_get_name(check);
  }
}

// The classic places and sizes once more, written out: a slip in the table
// moves both programs' windows, and the test above would follow it.
TEST_F(MainWindowTest, ControlsKeepTheClassicPlacesAndSizes) {
  const Texts& t = Utf8Texts();
  struct Classic {
    const char* name;
    Geometry geometry;
    std::string caption;
  };
  const Classic classic[] = {
      {"Label10", {8, 12, 24, 12}, std::string(t.searchLabel)},
      {"txtKEY", {36, 8, 145, 20}, ""},
      {"chkMOJI", {36, 32, 149, 17}, std::string(t.mojiCaption)},
      {"chkLINE", {36, 52, 149, 17}, std::string(t.lineCaption)},
      {"chkCMT", {36, 72, 149, 17}, std::string(t.cmtCaption)},
      {"Button1", {32, 96, 157, 21}, "設  定"},
  };
  const std::vector<GtkWidget*> widgets = ClientWidgets(*window_);
  ASSERT_EQ(widgets.size(), std::size(classic));
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    EXPECT_EQ(gtk_widget_get_name(widgets[i]), std::string(classic[i].name));
    EXPECT_EQ(PlaceIn(widgets[i], window_->fixed()), classic[i].geometry) << classic[i].name;
    EXPECT_EQ(ShownCaption(widgets[i]), classic[i].caption) << classic[i].name;
  }
}

TEST_F(MainWindowTest, FrameHasTheCaptionClientSizeAndPlace) {
  GtkWindow* window = window_->window();
  EXPECT_EQ(gtk_window_get_title(window), std::string(Utf8Texts().windowCaption));
  EXPECT_EQ(gtk_widget_get_name(GTK_WIDGET(window)), sw::kFrame.name);
  EXPECT_FALSE(gtk_window_get_resizable(window));
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  // The classic numbers, written out, and the table that both programs use.
  EXPECT_EQ(gdk_window_get_width(gdkWindow), 200);
  EXPECT_EQ(gdk_window_get_height(gdkWindow), 124);
  EXPECT_EQ(gdk_window_get_width(gdkWindow), sw::kFrame.clientWidth);
  EXPECT_EQ(gdk_window_get_height(gdkWindow), sw::kFrame.clientHeight);
  EXPECT_EQ(PlaceIn(window_->fixed(), GTK_WIDGET(window)), (Geometry{0, 0, 200, 124}));
  // Title, border and close box only, in the hints that window managers read.
  GdkWMDecoration decorations{};
  ASSERT_TRUE(gdk_window_get_decorations(gdkWindow, &decorations));
  EXPECT_EQ(decorations, GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU);
  // Xvfb runs no window manager, so the window sits exactly where it asked.
  int x = 0, y = 0;
  gdk_window_get_origin(gdkWindow, &x, &y);
  EXPECT_EQ(x, 205);
  EXPECT_EQ(y, 126);
  EXPECT_EQ(x, sw::kFrame.left);
  EXPECT_EQ(y, sw::kFrame.top);
}

TEST_F(MainWindowTest, KeyboardFocusRunsFromTheEntryToTheButton) {
  GtkWindow* window = window_->window();
  // Keyboard focus moves only within the window that has the input focus.
  gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME);
  ASSERT_TRUE(IterateUntil([window] { return gtk_window_has_toplevel_focus(window); }));
  std::vector<std::string> order{gtk_widget_get_name(gtk_window_get_focus(window))};
  for (int i = 0; i < 4; ++i) {
    g_signal_emit_by_name(window, "move-focus", GTK_DIR_TAB_FORWARD);
    order.emplace_back(gtk_widget_get_name(gtk_window_get_focus(window)));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"txtKEY", "chkMOJI", "chkLINE", "chkCMT", "Button1"}));
  // ... which is the table's tab order.
  std::vector<std::string> tabOrder(order.size());
  for (const sw::Control& c : sw::kControls) {
    if (c.tabOrder == sw::kNoTabStop) continue;
    ASSERT_LT(static_cast<std::size_t>(c.tabOrder), tabOrder.size()) << c.name;
    tabOrder[static_cast<std::size_t>(c.tabOrder)] = c.name;
  }
  EXPECT_EQ(order, tabOrder);
  EXPECT_FALSE(gtk_widget_get_can_focus(window_->control(sw::kLabel10)));
}

// Whether `relation` of `from` points at `to` (and at nothing else).
bool RelatesOnlyTo(AtkObject* from, AtkRelationType relation, AtkObject* to) {
  AtkRelationSet* set = atk_object_ref_relation_set(from);
  AtkRelation* found = atk_relation_set_get_relation_by_type(set, relation);
  GPtrArray* targets = found != nullptr ? atk_relation_get_target(found) : nullptr;
  const bool only = targets != nullptr && targets->len == 1 && g_ptr_array_index(targets, 0) == to;
  g_object_unref(set);
  return only;
}

TEST_F(MainWindowTest, ScreenReadersNameTheEntryByItsLabel) {
  AtkObject* entry = gtk_widget_get_accessible(window_->control(sw::kTxtKey));
  AtkObject* label = gtk_widget_get_accessible(window_->control(sw::kLabel10));
  ASSERT_NE(atk_object_get_name(entry), nullptr);
  EXPECT_STREQ(atk_object_get_name(entry), "検索");
  EXPECT_TRUE(RelatesOnlyTo(entry, ATK_RELATION_LABELLED_BY, label));
  EXPECT_TRUE(RelatesOnlyTo(label, ATK_RELATION_LABEL_FOR, entry));
  // Naming the entry gives the label no keyboard stop of its own.
  EXPECT_FALSE(gtk_widget_get_can_focus(window_->control(sw::kLabel10)));
}

TEST_F(MainWindowTest, TextsRenderInAJapaneseFontAtTwelvePixels) {
  for (GtkWidget* label :
       {window_->control(sw::kLabel10), gtk_bin_get_child(GTK_BIN(window_->control(sw::kChkMoji))),
        gtk_bin_get_child(GTK_BIN(window_->control(sw::kButton1)))}) {
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0)
        << gtk_label_get_text(GTK_LABEL(label));
    const PangoFontDescription* font =
        pango_context_get_font_description(pango_layout_get_context(layout));
    EXPECT_STREQ(pango_font_description_get_family(font),
                 "ＭＳ Ｐゴシック,IPAPGothic,IPAGothic,Noto Sans CJK JP,sans-serif");
    // 12 pixels, which GTK keeps as 9 points at the screen's 96 dots per inch.
    const double pixels = pango_font_description_get_size(font) / double{PANGO_SCALE} *
                          gdk_screen_get_resolution(gdk_screen_get_default()) / 72.0;
    EXPECT_DOUBLE_EQ(pixels, 12.0);
  }
}

TEST_F(MainWindowTest, ControlsAreTheHeldSettings) {
  const SearchSettings cases[] = {
      {.key = ""},
      {.key = "検索語 key", .moji = true, .cmt = true},
      {.key = "abc", .line = true},
      {.key = "\x8c\x9f\x8d\xf5",
       .moji = true,
       .line = true,
       .cmt = true},  // Shift-JIS bytes from a Windows settings file
  };
  for (const SearchSettings& settings : cases) {
    window_->Set(settings);
    EXPECT_EQ(window_->Get(), settings) << settings.key;
  }
  // The controls' current contents are what counts.
  gtk_entry_set_text(GTK_ENTRY(window_->control(sw::kTxtKey)), "typed");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_->control(sw::kChkLine)), FALSE);
  EXPECT_EQ(window_->Get(), (SearchSettings{.key = "typed", .moji = true, .cmt = true}));
}

// Drains what the main loop has to do now.
void Drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST_F(MainWindowTest, ButtonAndCloseBoxReachTheirHandlers) {
  GtkButton* button = GTK_BUTTON(window_->control(sw::kButton1));
  gtk_button_clicked(button);
  gtk_button_clicked(button);  // pressed again before its handler ran
  // Not inside the click (an assistive tool's action calls in from a bus
  // call) but from the main loop, once for the two presses.
  EXPECT_EQ(button1Clicks_, 0);
  Drain();
  EXPECT_EQ(button1Clicks_, 1);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window =
      GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_->window()))));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_->window())));
}

TEST(MainWindowButton, APressWhileItsHandlerRunsIsDroppedAndALaterOneRuns) {
  int runs = 0;
  GtkWidget* button = nullptr;
  MainWindow window(
      Utf8Texts(),
      [&] {
        // Pressed again while the handler's notice shows: the notice's own
        // loop runs the main loop's sources.
        if (++runs > 1) return;
        gtk_button_clicked(GTK_BUTTON(button));
        Drain();
      },
      [] {});
  button = window.control(sw::kButton1);
  gtk_button_clicked(GTK_BUTTON(button));
  Drain();
  EXPECT_EQ(runs, 1);
  // After the handler (a failed save leaves the window up), a press runs it
  // again.
  gtk_button_clicked(GTK_BUTTON(button));
  Drain();
  EXPECT_EQ(runs, 2);
}

// What a dialog showed, gathered while it was on screen.
struct SeenDialog {
  bool found = false;
  std::string title, role, text;
  GtkMessageType type = GTK_MESSAGE_INFO;
  bool modal = false;
  GtkWindowPosition position = GTK_WIN_POS_NONE;
  std::vector<std::string> buttons;
  std::vector<std::string> icons;  // the icon names of the images shown
  std::string accessibleName;      // what a screen reader announces it by
  AtkRole accessibleRole = ATK_ROLE_INVALID;
};

// Every visible button (by caption) and image (by icon name) in the tree.
void Collect(GtkWidget* widget, SeenDialog& seen) {
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    seen.buttons.emplace_back(ButtonCaption(widget));
    return;
  }
  if (GTK_IS_IMAGE(widget)) {
    const gchar* name = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(widget), &name, nullptr);
    seen.icons.emplace_back(name != nullptr ? name : "(not a named icon)");
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr; child = child->next) {
    Collect(GTK_WIDGET(child->data), seen);
  }
  g_list_free(children);
}

gboolean InspectAndDismiss(gpointer data) {
  auto* seen = static_cast<SeenDialog*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      continue;
    }
    GtkWindow* dialog = GTK_WINDOW(item->data);
    seen->found = true;
    seen->title = gtk_window_get_title(dialog);
    seen->role = gtk_window_get_role(dialog);
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, "message-type", &seen->type, "window-position",
                 &seen->position, nullptr);
    seen->text = text;
    g_free(text);
    seen->modal = gtk_window_get_modal(dialog);
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(dialog));
    seen->accessibleName = atk_object_get_name(accessible);
    seen->accessibleRole = atk_object_get_role(accessible);
    Collect(GTK_WIDGET(dialog), *seen);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  g_list_free(toplevels);
  return seen->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(GtkDesktop, NoticesAndErrorBoxesShowTheirTextWithOneOkButton) {
  ClipboardHandOver clipboard({});
  GtkDesktop desktop("Lodwen", Utf8Texts(), clipboard);
  struct Case {
    bool notice;
    Bytes message;
    std::string shown;
    GtkMessageType type;
    const char* role;
  };
  const Case cases[] = {
      {true, Bytes(Utf8Texts().batchDone), std::string(Utf8Texts().batchDone), GTK_MESSAGE_OTHER,
       kNoticeRole},
      {false, "ファイル /tmp/x は開けません.", "ファイル /tmp/x は開けません.", GTK_MESSAGE_ERROR,
       kErrorBoxRole},
      // A path that is not UTF-8 is shown with replacement characters.
      {false, "/tmp/\x8c\x9f.txt", "/tmp/\xef\xbf\xbd\xef\xbf\xbd.txt", GTK_MESSAGE_ERROR,
       kErrorBoxRole},
  };
  for (const Case& c : cases) {
    SeenDialog seen;
    const guint source = g_timeout_add(20, InspectAndDismiss, &seen);
    if (c.notice) {
      desktop.ShowNotice(c.message);
    } else {
      desktop.ShowErrorBox(c.message);
    }
    if (!seen.found) g_source_remove(source);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, "Lodwen");
    EXPECT_EQ(seen.role, c.role);
    EXPECT_EQ(seen.text, c.shown);
    EXPECT_EQ(seen.type, c.type);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.position, GTK_WIN_POS_CENTER);
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(seen.icons,
              c.notice ? std::vector<std::string>{} : std::vector<std::string>{kErrorIconName});
    // Announced by the program's name, not by GTK's word for the type.
    EXPECT_EQ(seen.accessibleName, "Lodwen");
    EXPECT_EQ(seen.accessibleRole, ATK_ROLE_ALERT);
  }
}

TEST(ProgressWindow, ReadsAsADialogDescribedByItsHeadingAndCountItsBarNamedByTheHeading) {
  const Texts& texts = Utf8Texts();
  ProgressWindow window("Lodwen", texts, [] {});
  GtkWindow* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const gchar* role = gtk_window_get_role(GTK_WINDOW(item->data));
    if (role != nullptr && std::string(role) == kProgressRole) shown = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  ASSERT_NE(shown, nullptr);
  AtkObject* dialog = gtk_widget_get_accessible(GTK_WIDGET(shown));
  EXPECT_EQ(atk_object_get_role(dialog), ATK_ROLE_DIALOG);
  // The description follows the count as the run goes on.
  const std::string heading(texts.searching);
  for (const std::size_t done : {std::size_t{0}, std::size_t{3}, std::size_t{4}}) {
    window.Update({.file = "/tmp/a.txt", .filesDone = done, .filesTotal = 10});
    EXPECT_EQ(atk_object_get_description(dialog), heading + " " + FilesDoneText(texts, done, 10));
  }
  // The bar, found by its role: named by the heading, through the label too.
  AtkObject* bar = nullptr;
  AtkObject* box = atk_object_ref_accessible_child(dialog, 0);
  for (int i = 0; box != nullptr && i < atk_object_get_n_accessible_children(box); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(box, i);
    if (atk_object_get_role(child) == ATK_ROLE_PROGRESS_BAR) bar = child;
    g_object_unref(child);
  }
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(atk_object_get_name(bar), heading);
  AtkObject* label = atk_object_ref_accessible_child(box, 0);
  EXPECT_EQ(atk_object_get_name(label), heading);
  EXPECT_TRUE(RelatesOnlyTo(bar, ATK_RELATION_LABELLED_BY, label));
  EXPECT_TRUE(RelatesOnlyTo(label, ATK_RELATION_LABEL_FOR, bar));
  g_object_unref(label);
  g_object_unref(box);
}

gboolean RequestEndFromLoop(gpointer desktop) {
  static_cast<GtkDesktop*>(desktop)->RequestEnd();
  return G_SOURCE_REMOVE;
}

TEST(GtkDesktop, EndRequestStopsTheLoopOrKeepsItFromStarting) {
  ClipboardHandOver clipboard({});
  {
    GtkDesktop desktop("Lodwen", Utf8Texts(), clipboard);
    desktop.RequestEnd();  // the batch run asks before the loop ever runs
    desktop.RunLoop();     // so this must return at once instead of waiting
    EXPECT_TRUE(desktop.EndRequested());
  }
  {
    GtkDesktop desktop("Lodwen", Utf8Texts(), clipboard);
    g_timeout_add(20, RequestEndFromLoop, &desktop);
    desktop.RunLoop();
    EXPECT_TRUE(desktop.EndRequested());
  }
}

TEST(GtkDesktop, ClipboardThatCannotBeTakenRaisesTheClipboardError) {
  ClipboardHandOver clipboard({});  // no holder to hand the text to
  GtkDesktop desktop("Lodwen", Utf8Texts(), clipboard);
  try {
    desktop.PutClipboardText(ByteBuffer("report"));
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), Utf8Texts().cannotOpenClipboard);
  }
}

}  // namespace
}  // namespace lodwen

int main(int argc, char** argv) {
  if (!lodwen::InitGtkTests(&argc, &argv)) return 1;
  lodwen::InstallStyle(lodwen::Utf8Texts());
  return RUN_ALL_TESTS();
}
