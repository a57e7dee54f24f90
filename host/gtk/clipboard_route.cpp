#include "host/gtk/clipboard_route.h"

#include <gtk/gtk.h>

#include <span>
#include <utility>

#include "host/gtk/holder_process.h"
#include "host/gtk/x11_clipboard_manager.h"

namespace lodwen {
namespace {

// The text targets: STRING is Latin-1, so it is offered only for a text
// that has a Latin-1 form; the others carry the UTF-8 bytes.
const GtkTargetEntry kWithString[] = {
    {const_cast<gchar*>("UTF8_STRING"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0},
    {const_cast<gchar*>("STRING"), 0, 0},
    {const_cast<gchar*>("TEXT"), 0, 0},
};
const GtkTargetEntry kWithoutString[] = {
    {const_cast<gchar*>("UTF8_STRING"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0},
    {const_cast<gchar*>("TEXT"), 0, 0},
};

GtkClipboard* Clipboard() {
  return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

// The window that serves the clipboard for us; none once another program
// has copied.
GdkWindow* ClipboardOwner() {
  return gdk_selection_owner_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

std::string X11DisplayName() {
  return gdk_display_get_name(gdk_display_get_default());
}

// The clipboard as a window of this process serves it through GTK. GTK
// keeps a pointer to it while it serves: it stays where it is.
class OwnedSelection {
 public:
  OwnedSelection() = default;
  OwnedSelection(const OwnedSelection&) = delete;
  OwnedSelection& operator=(const OwnedSelection&) = delete;

  void Hold(ByteBuffer bytes) {
    bytes_ = std::move(bytes);
    stringBytes_ = holder::StringBytes(bytes_, latin1_);
  }
  const ByteBuffer& bytes() const { return bytes_; }
  std::span<const GtkTargetEntry> targets() const {
    if (stringBytes_ != nullptr) return kWithString;
    return kWithoutString;
  }
  bool owned() const { return owned_; }

  // Serves what is held from now on; false when GTK refuses.
  bool Own() {
    const std::span<const GtkTargetEntry> offered = targets();
    if (!gtk_clipboard_set_with_data(Clipboard(), offered.data(),
                                     static_cast<guint>(offered.size()), Serve, Clear, this)) {
      return false;
    }
    owned_ = true;
    return true;
  }

  // Another program (the X11 clipboard manager) serves it now.
  void HandedOn() {
    owned_ = false;
    bytes_ = ByteBuffer();
    latin1_ = ByteBuffer();
    stringBytes_ = nullptr;
  }

  // Nothing of ours stays on the clipboard: a report that cannot outlive us
  // must not pass for one that will.
  void GiveUp() {
    gtk_clipboard_clear(Clipboard());
    HandedOn();
  }

  // Serves it until another program copies (the compositor cancels ours) or
  // the compositor's connection closes, which ends the process in GDK.
  void ServeUntilReplaced() {
    serving_ = true;
    // Waits in poll: no CPU until a program reads, or another copies.
    gtk_main();
    serving_ = false;
  }

 private:
  static void Serve(GtkClipboard*, GtkSelectionData* data, guint, gpointer self) {
    const auto& selection = *static_cast<const OwnedSelection*>(self);
    const GdkAtom target = gtk_selection_data_get_target(data);
    const bool asString = target == gdk_atom_intern_static_string("STRING");
    // Left unset, GTK refuses the target.
    if (asString && selection.stringBytes_ == nullptr) return;
    const ByteBuffer& bytes = asString ? *selection.stringBytes_ : selection.bytes_;
    gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(bytes.data()),
                           static_cast<gint>(bytes.size()));
  }

  // Another program has copied (or we gave the clipboard up ourselves).
  static void Clear(GtkClipboard*, gpointer data) {
    auto& self = *static_cast<OwnedSelection*>(data);
    self.owned_ = false;
    if (self.serving_) gtk_main_quit();
  }

  ByteBuffer bytes_;
  ByteBuffer latin1_;                        // where the text is Latin-1 but not ASCII
  const ByteBuffer* stringBytes_ = nullptr;  // STRING's, if it has any
  bool owned_ = false;
  bool serving_ = false;  // after the run: losing the clipboard ends it
};

class X11HolderRoute final : public ClipboardRoute {
 public:
  explicit X11HolderRoute(std::string holder) : holder_(std::move(holder)) {}
  ClipboardOutcome Put(ByteBuffer bytes) override {
    return StartHolder(holder_, X11DisplayName(), bytes) ? ClipboardOutcome::kTaken
                                                         : ClipboardOutcome::kNotTaken;
  }
  bool StoreBeforeExit() override { return true; }
  bool ServesAfterExit() const override { return false; }

 private:
  std::string holder_;
};

// The program serves the clipboard and, before ending, asks the manager to
// keep it; what the manager does not keep the X11 holder takes.
class X11ManagerRoute final : public ClipboardRoute {
 public:
  explicit X11ManagerRoute(std::string holder) : holder_(std::move(holder)) {}

  ClipboardOutcome Put(ByteBuffer bytes) override {
    // What GTK cannot serve only the holder can, which a manager cannot copy.
    if (!GtkCanServe(bytes.size())) return X11HolderRoute(holder_).Put(std::move(bytes));
    selection_.Hold(std::move(bytes));
    if (!selection_.Own()) return ClipboardOutcome::kNotTaken;
    // With a holder to fall back on, the manager is asked only at the end
    // (as desktops expect of a program that ends), and what it does not keep
    // the holder will. Without one, only the manager can keep the report: it
    // is asked now, while its refusal can still be told instead of the
    // notice.
    if (!holder_.empty()) return ClipboardOutcome::kTaken;
    GdkWindow* owner = ClipboardOwner();
    if (owner != nullptr && ManagerKeeps(owner, selection_.targets())) {
      selection_.HandedOn();
      return ClipboardOutcome::kTaken;
    }
    selection_.GiveUp();
    return ClipboardOutcome::kTakenButLost;
  }

  bool StoreBeforeExit() override {
    if (!selection_.owned()) return true;
    GdkWindow* owner = ClipboardOwner();
    // Another program has copied since: the report is no longer the
    // clipboard's text, and nothing is to be kept.
    if (owner == nullptr) return true;
    if (ManagerKeeps(owner, selection_.targets())) return true;
    return StartHolder(holder_, X11DisplayName(), selection_.bytes());
  }

  bool ServesAfterExit() const override { return false; }
  bool FocusArrived() override { return selection_.owned(); }

 private:
  std::string holder_;
  OwnedSelection selection_;
};

// Only a focused window of ours may set the selection; this process goes on
// serving it after the run, since the compositor keeps only a few megabytes
// of what a client that has gone served.
class FocusRoute final : public ClipboardRoute {
 public:
  ClipboardOutcome Put(ByteBuffer bytes) override {
    // The notice follows at once and takes the focus, and tells the user
    // only once it has.
    if (!GtkCanServe(bytes.size())) return ClipboardOutcome::kNotTaken;
    selection_.Hold(std::move(bytes));
    waitsForFocus_ = true;
    return ClipboardOutcome::kTaken;
  }

  // Nothing to ask for: this process goes on serving it.
  bool StoreBeforeExit() override { return true; }
  bool ServesAfterExit() const override { return selection_.owned(); }
  void ServeUntilReplaced() override { selection_.ServeUntilReplaced(); }

  bool WaitsForFocus() const override { return waitsForFocus_; }
  bool FocusArrived() override {
    if (!waitsForFocus_) return selection_.owned();
    if (!selection_.Own()) return false;  // the next focus tries again
    waitsForFocus_ = false;
    return true;
  }

 private:
  OwnedSelection selection_;
  bool waitsForFocus_ = false;
};

// A windowless holder serves it (programs on Xwayland read it through the
// compositor). One that cannot leaves the report to `fallback`.
class WaylandHolderRoute final : public ClipboardRoute {
 public:
  WaylandHolderRoute(std::string holder, std::string display,
                     std::unique_ptr<ClipboardRoute> fallback)
      : holder_(std::move(holder)), display_(std::move(display)), fallback_(std::move(fallback)) {}

  ClipboardOutcome Put(ByteBuffer bytes) override {
    if (StartHolder(holder_, display_, bytes)) return ClipboardOutcome::kTaken;
    return fallback_->Put(std::move(bytes));
  }
  // Where the holder took the report, the fallback holds nothing and has
  // nothing to do.
  bool StoreBeforeExit() override { return fallback_->StoreBeforeExit(); }
  bool ServesAfterExit() const override { return fallback_->ServesAfterExit(); }
  void ServeUntilReplaced() override { fallback_->ServeUntilReplaced(); }
  bool WaitsForFocus() const override { return fallback_->WaitsForFocus(); }
  bool FocusArrived() override { return fallback_->FocusArrived(); }

 private:
  std::string holder_;
  std::string display_;
  std::unique_ptr<ClipboardRoute> fallback_;
};

}  // namespace

bool GtkCanServe(std::size_t size) {
  return size <= static_cast<std::size_t>(G_MAXINT);
}

ClipboardRouteKind ChooseClipboardRoute(const ClipboardFacts& facts) {
  if (facts.waylandDataControl) return ClipboardRouteKind::kWaylandHolder;
  if (facts.onWayland) return ClipboardRouteKind::kFocus;
  if (facts.x11ManagerRuns) return ClipboardRouteKind::kX11Manager;
  return ClipboardRouteKind::kX11Holder;
}

std::unique_ptr<ClipboardRoute> MakeClipboardRoute(const ClipboardFacts& facts,
                                                   const ClipboardHolders& holders,
                                                   const std::string& waylandDisplay) {
  switch (ChooseClipboardRoute(facts)) {
    case ClipboardRouteKind::kWaylandHolder: {
      ClipboardFacts withoutDataControl = facts;
      withoutDataControl.waylandDataControl = false;
      return std::make_unique<WaylandHolderRoute>(
          holders.wayland, waylandDisplay,
          MakeClipboardRoute(withoutDataControl, holders, waylandDisplay));
    }
    case ClipboardRouteKind::kFocus:
      return std::make_unique<FocusRoute>();
    case ClipboardRouteKind::kX11Manager:
      return std::make_unique<X11ManagerRoute>(holders.x11);
    case ClipboardRouteKind::kX11Holder:
      break;
  }
  return std::make_unique<X11HolderRoute>(holders.x11);
}

}  // namespace lodwen
