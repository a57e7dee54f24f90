// What an X11 client is given when it asks for the report in the ways the
// X11 conventions allow (TARGETS, STRING, which is Latin-1, and MULTIPLE),
// by each owner of ours: the X11 holder, and the program's own window
// through GTK. Needs a display (scripts/test.d/40-gtk.sh runs it under Xvfb)
// and the holder's path in LODWEN_TEST_X_HOLDER.
// gtest before Xlib, whose None and Bool macros it would trip over.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gtk/clipboard_route.h"
#include "tests/gtk/gtk_test_init.h"

namespace lodwen {
namespace {

Display* display = nullptr;
Window window = 0;

Atom Intern(const char* name) {
  return XInternAtom(display, name, False);
}

// Waits for the owner's answer; GTK's main loop runs meanwhile, since the
// owner may be a window of this very process.
std::optional<XSelectionEvent> AwaitAnswer() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionNotify) return event.xselection;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, 2);
  }
  return std::nullopt;
}

// The property's value as bytes (32-bit items as longs, as Xlib gives them).
std::string Property(Atom property, Atom* type, bool remove = true) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  *type = None;
  XGetWindowProperty(display, window, property, 0, 1L << 24, remove ? True : False, AnyPropertyType,
                     type, &format, &count, &after, &data);
  std::string value;
  if (data != nullptr) {
    value.assign(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long) : 1));
    XFree(data);
  }
  return value;
}

// The selection converted to `target`, or nothing when the owner refuses.
std::optional<std::string> Convert(const char* target) {
  const Atom property = Intern("_LODWEN_TEST_VALUE");
  XConvertSelection(display, Intern("CLIPBOARD"), Intern(target), property, window, CurrentTime);
  XFlush(display);
  const std::optional<XSelectionEvent> answer = AwaitAnswer();
  if (!answer) {
    ADD_FAILURE() << "no answer for " << target;
    return std::nullopt;
  }
  if (answer->property == None) return std::nullopt;
  Atom type = None;
  return Property(property, &type);
}

std::vector<std::string> Names(const std::string& atoms) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + sizeof(long) <= atoms.size(); at += sizeof(long)) {
    long atom = 0;
    atoms.copy(reinterpret_cast<char*>(&atom), sizeof(long), at);
    char* name = XGetAtomName(display, static_cast<Atom>(atom));
    names.emplace_back(name != nullptr ? name : "");
    if (name != nullptr) XFree(name);
  }
  return names;
}

// A MULTIPLE request for each target; what each pair's property was given,
// or nothing where the owner put None in its place.
std::vector<std::optional<std::string>> ConvertMultiple(const std::vector<const char*>& targets) {
  const Atom multiple = Intern("_LODWEN_TEST_MULTIPLE");
  std::vector<long> pairs;
  std::vector<Atom> properties;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    properties.push_back(Intern(("_LODWEN_TEST_PAIR" + std::to_string(i)).c_str()));
    pairs.push_back(static_cast<long>(Intern(targets[i])));
    pairs.push_back(static_cast<long>(properties.back()));
  }
  XChangeProperty(display, window, multiple, Intern("ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs.data()),
                  static_cast<int>(pairs.size()));
  XConvertSelection(display, Intern("CLIPBOARD"), Intern("MULTIPLE"), multiple, window,
                    CurrentTime);
  XFlush(display);
  std::vector<std::optional<std::string>> values(targets.size());
  const std::optional<XSelectionEvent> answer = AwaitAnswer();
  if (!answer || answer->property != multiple) {
    ADD_FAILURE() << "MULTIPLE refused";
    return values;
  }
  Atom type = None;
  const std::string answered = Property(multiple, &type);
  std::vector<long> written(answered.size() / sizeof(long));
  answered.copy(reinterpret_cast<char*>(written.data()), written.size() * sizeof(long));
  if (written.size() != pairs.size()) {
    ADD_FAILURE() << "MULTIPLE's pairs came back changed in number";
    return values;
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (written[2 * i + 1] == None) continue;
    EXPECT_EQ(static_cast<Atom>(written[2 * i + 1]), properties[i]);
    values[i] = Property(properties[i], &type);
  }
  return values;
}

// An owner of the clipboard for one report.
class Owner {
 public:
  virtual ~Owner() = default;
  virtual bool Take(const std::string& report) = 0;
};

// The holder process, started as lodwen starts it.
class HolderOwner final : public Owner {
 public:
  bool Take(const std::string& report) override {
    const char* holder = std::getenv("LODWEN_TEST_X_HOLDER");
    if (holder == nullptr) {
      ADD_FAILURE() << "LODWEN_TEST_X_HOLDER names no holder";
      return false;
    }
    int input[2], status[2];
    if (::pipe(input) != 0 || ::pipe(status) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(input[0], 0);
      ::dup2(status[1], 1);
      ::close(input[1]);
      ::close(status[0]);
      ::execl(holder, holder, DisplayString(display), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(input[0]);
    ::close(status[1]);
    const bool written =
        ::write(input[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::close(input[1]);
    char answer = 0;
    const bool confirmed = ::read(status[0], &answer, 1) == 1 && answer == '1';
    ::close(status[0]);
    ::waitpid(pid, nullptr, 0);
    return written && confirmed;
  }
};

// The program's own window, through the route used beside a clipboard
// manager (which serves the report itself until the program ends).
class GtkOwner final : public Owner {
 public:
  ~GtkOwner() override {
    // GTK must let go of the route's selection before the route goes.
    if (route_) gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  }
  bool Take(const std::string& report) override {
    ClipboardFacts facts;
    facts.x11ManagerRuns = true;
    // The route before stays until the new one has taken the clipboard from
    // it, which GTK tells the old one.
    std::unique_ptr<ClipboardRoute> next =
        MakeClipboardRoute(facts, {"/nonexistent/holder", ""}, "");
    const bool taken = next->Put(ByteBuffer(report)) == ClipboardOutcome::kTaken;
    route_ = std::move(next);
    return taken;
  }

 private:
  std::unique_ptr<ClipboardRoute> route_;
};

struct Case {
  const char* name;
  std::string report;
  // STRING's bytes: the report in Latin-1, where every character has one.
  std::optional<std::string> latin1;
};

const Case kCases[] = {
    {"ASCII", "key\tline\r\n", "key\tline\r\n"},
    {"é", "caf\xc3\xa9\r\n", "caf\xe9\r\n"},
    {"U+00FF, the last of Latin-1", "\xc3\xbf", "\xff"},
    {"U+0100, the first past it", "\xc4\x80", std::nullopt},
    {"Japanese", "日本\r\n", std::nullopt},
    {"Latin-1 then Japanese", "café 日本", std::nullopt},
};

void CheckOwner(Owner& owner) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(owner.Take(c.report));
    const std::optional<std::string> targets = Convert("TARGETS");
    ASSERT_TRUE(targets.has_value());
    const std::vector<std::string> names = Names(*targets);
    EXPECT_EQ(std::count(names.begin(), names.end(), "STRING"), c.latin1 ? 1 : 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "UTF8_STRING"), 1);
    EXPECT_EQ(Convert("UTF8_STRING"), c.report);
    EXPECT_EQ(Convert("STRING"), c.latin1);
    const std::vector<std::optional<std::string>> both = ConvertMultiple({"UTF8_STRING", "STRING"});
    EXPECT_EQ(both[0], c.report);
    EXPECT_EQ(both[1], c.latin1);
  }
}

TEST(X11Targets, TheHolderServesStringAsLatin1AndAnswersMultiple) {
  HolderOwner holder;
  CheckOwner(holder);
}

TEST(X11Targets, TheProgramsOwnWindowServesStringAsLatin1AndAnswersMultiple) {
  GtkOwner gtk;
  CheckOwner(gtk);
}

}  // namespace
}  // namespace lodwen

int main(int argc, char** argv) {
  if (!lodwen::InitGtkTests(&argc, &argv)) return 1;
  lodwen::display = XOpenDisplay(nullptr);
  lodwen::window =
      XCreateSimpleWindow(lodwen::display, DefaultRootWindow(lodwen::display), 0, 0, 1, 1, 0, 0, 0);
  const int status = RUN_ALL_TESTS();
  // The clipboard taken and let go, so that no holder of this test stays.
  XSetSelectionOwner(lodwen::display, XInternAtom(lodwen::display, "CLIPBOARD", False),
                     lodwen::window, CurrentTime);
  XCloseDisplay(lodwen::display);
  return status;
}
