// Starting a clipboard holder: the report reaches it whole, only its "1"
// counts as success, and no pipe end of ours outlives the attempt (one left
// open would keep a shell's $(lodwen ...) waiting, or a holder from ever
// seeing the end of its input).
#include "host/gtk/holder_start.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/gtk/clipboard_route.h"
#include "host/gtk/gtk_clipboard.h"
#include "tests/open_descriptors.h"
#include "tests/temp_dir_fixture.h"

namespace lodwen {
namespace {

class HolderStartTest : public TempDirTest {
 protected:
  HolderStartTest() : TempDirTest("lodwen-holder-test-") {}

  // A stand-in holder: a shell script, run as lodwen runs the real ones.
  std::string Holder(const std::string& name, const std::string& script) {
    Write(name, "#!/bin/sh\n" + script + "\n");
    EXPECT_EQ(::chmod(Path(name).c_str(), 0755), 0);
    return Path(name);
  }
};

TEST_F(HolderStartTest, SucceedsOnlyWhenTheHolderConfirmsAndLeavesNoDescriptorOpen) {
  const IgnoringSigpipe ignoring;  // as lodwen's main ignores it
  // More than the pipe takes at once, so a holder that reads nothing fails
  // the write itself.
  std::string report;
  for (int i = 0; report.size() < (3u << 20); ++i)
    report += "name.txt\t" + std::to_string(i) + "\tline \x01\xff\r\n";
  const std::string received = Path("received");
  struct Case {
    std::string holder;
    bool confirmed;
  };
  const Case cases[] = {
      // Reads all, checks the display argument, answers "1".
      {Holder("serves", "[ \"$1\" = :42 ] || exit 1\ncat >'" + received + "' && printf 1"), true},
      {Holder("silent", "cat >/dev/null"), false},
      {Holder("says-no", "cat >/dev/null; printf 0"), false},
      {Holder("reads-nothing", "printf 1"), false},
      {Holder("not-executable", "printf 1"), false},
      {Path("missing"), false},
      {"", false},
  };
  ASSERT_EQ(::chmod(Path("not-executable").c_str(), 0644), 0);
  for (const Case& c : cases) {
    const auto before = OpenDescriptors();
    EXPECT_EQ(StartHolder(c.holder, ":42", report), c.confirmed) << c.holder;
    EXPECT_EQ(OpenDescriptors(), before) << c.holder;
  }
  EXPECT_TRUE(Read("received") == report) << Read("received").size() << " bytes received";
}

// A report GTK cannot serve from this process (its length counts in a gint)
// must never be served as nothing, or as what is left of a wrapped length,
// while the notice says it is stored.
TEST(GtkServing, OnlyWhatAGintCanCount) {
  const std::size_t most = 2147483647;  // G_MAXINT
  const struct {
    std::size_t size;
    bool served;
  } cases[] = {{0, true},
               {most, true},
               {most + 1, false},
               {std::size_t{1} << 32, false},
               {(std::size_t{1} << 32) + 10, false}};
  for (const auto& c : cases) EXPECT_EQ(GtkCanServe(c.size), c.served) << c.size;
}

// Each route, given stand-in holders on this X display: which holder gets
// the report, and what is left to do before the program ends. A Wayland
// holder that cannot serve leaves the report to the route that follows.
TEST_F(HolderStartTest, EachRouteHandsTheReportOnAsItsDesktopNeeds) {
  const IgnoringSigpipe ignoring;
  const std::string report = "name.txt\t3\tline \x01\xff\r\n";
  enum Stand { kConfirms, kFails, kMissing };
  // Keeps its argument and what it read.
  const auto holder = [&](const std::string& name, Stand stand) -> std::string {
    if (stand == kMissing) return "";
    return Holder(name, "printf %s \"$1\" >'" + Path(name + ".arg") + "'\ncat >'" +
                            Path(name + ".got") + "'" + (stand == kConfirms ? " && printf 1" : ""));
  };
  const std::string x11Display = gdk_display_get_name(gdk_display_get_default());
  // Which holders were started, with their argument, and whether they got
  // the report whole.
  const auto started = [&](const std::string& wayland, const std::string& x11) {
    std::string names;
    for (const auto& [name, which] : {std::pair{wayland, "wayland"}, std::pair{x11, "x11"}}) {
      if (!std::filesystem::exists(Path(name + ".got"))) continue;
      names += std::string(names.empty() ? "" : " ") + which + "(" + Read(name + ".arg") + ")";
      if (Read(name + ".got") != report) names += " cut short";
    }
    return names;
  };
  const auto facts = [](bool dataControl, bool onWayland, bool managerRuns) {
    return ClipboardFacts{dataControl, onWayland, managerRuns};
  };
  using K = ClipboardRouteKind;
  using O = ClipboardOutcome;
  const std::string toWayland = "wayland(wl-test)", toX11 = "x11(" + x11Display + ")";
  struct Case {
    const char* name;
    ClipboardFacts facts;
    Stand wayland, x11;
    K kind;
    O outcome;
    std::string started;  // after Put and StoreBeforeExit
    bool waitsForFocus;
    bool stored;
    bool ownedHere;  // a window of ours serves it (once the notice has the focus)
  };
  const Case cases[] = {
      {"data-control", facts(true, true, false), kConfirms, kConfirms, K::kWaylandHolder, O::kTaken,
       toWayland, false, true, false},
      {"data-control from X11", facts(true, false, true), kConfirms, kConfirms, K::kWaylandHolder,
       O::kTaken, toWayland, false, true, false},
      // The Wayland holder fails: the X11 holder serves...
      {"data-control, its holder fails", facts(true, false, false), kFails, kConfirms,
       K::kWaylandHolder, O::kTaken, toWayland + " " + toX11, false, true, false},
      // ... or, on a Wayland display, the focused notice.
      {"data-control on Wayland, its holder fails", facts(true, true, false), kFails, kConfirms,
       K::kWaylandHolder, O::kTaken, toWayland, true, true, true},
      {"focus", facts(false, true, false), kConfirms, kConfirms, K::kFocus, O::kTaken, "", true,
       true, true},
      // No manager answers on this display: at the end the X11 holder keeps it.
      {"X11 manager", facts(false, false, true), kConfirms, kConfirms, K::kX11Manager, O::kTaken,
       toX11, false, true, true},
      {"X11 manager, the holder fails", facts(false, false, true), kConfirms, kFails,
       K::kX11Manager, O::kTaken, toX11, false, false, true},
      // Without a holder the manager is asked at once, and its silence told.
      {"X11 manager, no holder", facts(false, false, true), kConfirms, kMissing, K::kX11Manager,
       O::kTakenButLost, "", false, true, false},
      {"X11 holder", facts(false, false, false), kConfirms, kConfirms, K::kX11Holder, O::kTaken,
       toX11, false, true, false},
      {"X11 holder fails", facts(false, false, false), kConfirms, kFails, K::kX11Holder,
       O::kNotTaken, toX11, false, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string wayland = "wayland" + std::to_string(n), x11 = "x11-" + std::to_string(n++);
    const ClipboardHolders holders{holder(x11, c.x11), holder(wayland, c.wayland)};
    EXPECT_EQ(ChooseClipboardRoute(c.facts), c.kind) << c.name;
    const std::unique_ptr<ClipboardRoute> route = MakeClipboardRoute(c.facts, holders, "wl-test");
    EXPECT_EQ(route->Put(ByteBuffer(report)), c.outcome) << c.name;
    EXPECT_EQ(route->WaitsForFocus(), c.waitsForFocus) << c.name;
    EXPECT_FALSE(route->ServesAfterExit()) << c.name;
    EXPECT_EQ(route->StoreBeforeExit(), c.stored) << c.name;
    EXPECT_EQ(started(wayland, x11), c.started) << c.name;
    EXPECT_EQ(route->FocusArrived(), c.ownedHere) << c.name;
    // Only the focused notice's report is served from here after the run.
    EXPECT_EQ(route->ServesAfterExit(), c.waitsForFocus) << c.name;
    // GTK must not call into a route that has gone.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  }
}

}  // namespace
}  // namespace lodwen
