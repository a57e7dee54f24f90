// The ways a report can reach the clipboard and stay there after the program
// ends (gtk_clipboard.h tells which desktop takes which). The desktop decides
// the way once, from what was found out about it; each way is one object.
#pragma once

#include <memory>
#include <string>

#include "core/byte_buffer.h"
#include "host/gtk/holder_start.h"

namespace lodwen {

// Whether this process can serve `size` bytes through GTK, whose selection
// data counts them in a gint: a larger report goes to a holder, or is
// refused while the clipboard is still as it was, never served as nothing.
bool GtkCanServe(std::size_t size);

// How a hand-over ended.
enum class ClipboardOutcome {
  kTaken,        // the clipboard gives the bytes, or will (WaitsForFocus)
  kNotTaken,     // the clipboard is as it was
  kTakenButLost  // the clipboard was taken and could not keep the bytes:
                 // what it held before is gone
};

enum class ClipboardRouteKind {
  kWaylandHolder,  // the Wayland holder, through the data-control protocol
  kFocus,          // a focused window of ours, serving on after the run
  kX11Manager,     // a window of ours, then the X11 clipboard manager
  kX11Holder,      // the X11 holder
};

// What the route is chosen from.
struct ClipboardFacts {
  // A Wayland display a holder can reach offers a data-control protocol.
  bool waylandDataControl = false;
  // GDK's own display is a Wayland one.
  bool onWayland = false;
  // An X11 clipboard manager runs (only asked on X11).
  bool x11ManagerRuns = false;
};

// The route a report takes first. A Wayland holder that cannot serve it
// leaves it to the route chosen as if there were no data-control protocol.
ClipboardRouteKind ChooseClipboardRoute(const ClipboardFacts& facts);

class ClipboardRoute {
 public:
  virtual ~ClipboardRoute() = default;
  // Puts `bytes` (unchanged) on the clipboard, to stay there after the
  // program ends; what this process serves itself it serves from `bytes`.
  virtual ClipboardOutcome Put(ByteBuffer bytes) = 0;
  // Before the program ends: makes sure what we serve ourselves outlives us.
  // False when the report is still ours and nothing will keep it.
  virtual bool StoreBeforeExit() = 0;
  // The report is still ours to serve and only this process can keep it
  // whole.
  virtual bool ServesAfterExit() const = 0;
  // Serves it until another program copies, where ServesAfterExit.
  virtual void ServeUntilReplaced() {}
  // The text waits for a focused window of ours; FocusArrived sets it then
  // and says whether this process serves it now.
  virtual bool WaitsForFocus() const { return false; }
  virtual bool FocusArrived() { return false; }
};

// The route `facts` choose, reaching the holders in `holders`. The Wayland
// holder is handed `waylandDisplay`.
std::unique_ptr<ClipboardRoute> MakeClipboardRoute(const ClipboardFacts& facts,
                                                   const ClipboardHolders& holders,
                                                   const std::string& waylandDisplay);

}  // namespace lodwen
