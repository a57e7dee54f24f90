// lodwen-clipboard-holder: keeps Lodwen's report on the X11 clipboard after
// the program has ended, for desktops without a clipboard manager or whose
// manager will not keep it (an X11 selection otherwise dies with the client
// that owns it).
//
// Started by lodwen as holder_process.h describes, with the X display's name.
// It serves the bytes unchanged until another client takes the CLIPBOARD
// selection. Large texts go out in INCR chunks.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gtk/holder_process.h"

namespace {

using lodwen::ByteBuffer;

struct Atoms {
  Atom clipboard, targets, timestamp, multiple, incr, utf8, textPlainUtf8, text, lodwenTime;
};

using Clock = std::chrono::steady_clock;

// An INCR transfer in progress: the requestor deletes the property to ask
// for the next chunk.
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::size_t offset;
  Clock::time_point lastServed;
};

// How long a requestor may leave a chunk unread before its transfer is
// dropped: a reader that gave up without destroying its window would
// otherwise be waited for as long as the holder lives. Generous, as a busy
// reader is slow, not gone (Qt gives up after 5 seconds, GTK after 35).
constexpr auto kStalled = std::chrono::seconds(20);

// A requestor that vanishes mid-transfer makes its requests fail; that is
// its business, not a reason to stop serving the others.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}
int ConnectionLost(Display*) {
  std::_Exit(0);
}

// A server timestamp for taking the selection, as the conventions ask
// (CurrentTime would let a late request steal it back).
Time ServerTime(Display* display, Window window, Atom property) {
  XChangeProperty(display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display, window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

class Holder {
 public:
  Holder(Display* display, ByteBuffer bytes) : display_(display), bytes_(std::move(bytes)) {
    atoms_.clipboard = Intern("CLIPBOARD");
    atoms_.targets = Intern("TARGETS");
    atoms_.timestamp = Intern("TIMESTAMP");
    atoms_.multiple = Intern("MULTIPLE");
    atoms_.incr = Intern("INCR");
    atoms_.utf8 = Intern("UTF8_STRING");
    atoms_.textPlainUtf8 = Intern("text/plain;charset=utf-8");
    atoms_.text = Intern("TEXT");
    atoms_.lodwenTime = Intern("_LODWEN_TIME");
    // Whole properties up to a quarter of a megabyte; larger texts in chunks
    // of that size, always well inside the server's request limit.
    const long maxRequestBytes =
        std::max(XExtendedMaxRequestSize(display), XMaxRequestSize(display)) * 4;
    chunk_ = static_cast<std::size_t>(std::min<long>(maxRequestBytes - 4096, 256 * 1024));
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window_, PropertyChangeMask);
  }

  bool TakeClipboard() {
    time_ = ServerTime(display_, window_, atoms_.lodwenTime);
    XSetSelectionOwner(display_, atoms_.clipboard, window_, time_);
    return XGetSelectionOwner(display_, atoms_.clipboard) == window_;
  }

  // Serves until another client owns the clipboard.
  void Serve() {
    for (;;) {
      if (!WaitForEvent()) {
        DropStalled();
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case SelectionClear:
          if (event.xselectionclear.selection == atoms_.clipboard) return;
          break;
        case SelectionRequest:
          Answer(event.xselectionrequest);
          break;
        case PropertyNotify:
          if (event.xproperty.state == PropertyDelete) Continue(event.xproperty);
          break;
        case DestroyNotify:
          Forget(event.xdestroywindow.window);
          break;
        default:
          break;
      }
    }
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  // True once an event is queued; false when the oldest transfer's time
  // ran out first. Without transfers, waits for as long as it takes.
  bool WaitForEvent() {
    if (XPending(display_) > 0) return true;
    int timeout = -1;
    if (!transfers_.empty()) {
      Clock::time_point oldest = transfers_.front().lastServed;
      for (const Transfer& t : transfers_) oldest = std::min(oldest, t.lastServed);
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(oldest + kStalled - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    const int ready = ::poll(&connection, 1, timeout);
    // Reading the connection (or finding it gone, which ends the process)
    // is XPending's part; an interrupted wait simply comes round again.
    return ready != 0 && XPending(display_) > 0;
  }

  void DropStalled() {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = transfers_.size(); i-- > 0;) {
      if (now - transfers_[i].lastServed >= kStalled) End(i);
    }
    XFlush(display_);
  }

  // Forgets transfer `i`; the requestor's window stays watched while another
  // transfer to it remains.
  void End(std::size_t i) {
    const Window requestor = transfers_[i].requestor;
    transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(i));
    const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
    if (!more) XSelectInput(display_, requestor, NoEventMask);
  }

  // A new request on a window and property ends whatever transfer was
  // still using them: the requestor gave it up, and its next deletion of
  // the property belongs to the new request, not to the old transfer.
  void Replace(Window requestor, Atom property) {
    for (std::size_t i = transfers_.size(); i-- > 0;) {
      if (transfers_[i].requestor == requestor && transfers_[i].property == property) End(i);
    }
  }

  bool IsText(Atom target) const {
    return target == atoms_.utf8 || target == atoms_.textPlainUtf8 || target == XA_STRING ||
           target == atoms_.text;
  }

  void Answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Clients from before the conventions name no property.
    reply.property = request.property == None ? request.target : request.property;

    Replace(request.requestor, reply.property);
    if (request.selection != atoms_.clipboard || request.owner != window_) {
      reply.property = None;
    } else if (request.target == atoms_.targets) {
      const Atom offered[] = {atoms_.targets,       atoms_.timestamp, atoms_.utf8,
                              atoms_.textPlainUtf8, XA_STRING,        atoms_.text};
      XChangeProperty(display_, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 6);
    } else if (request.target == atoms_.timestamp) {
      const long when = static_cast<long>(time_);
      XChangeProperty(display_, request.requestor, reply.property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&when), 1);
    } else if (IsText(request.target)) {
      // TEXT lets the owner choose the encoding; the bytes are UTF-8.
      const Atom type = request.target == atoms_.text ? atoms_.utf8 : request.target;
      if (bytes_.size() <= chunk_) {
        XChangeProperty(display_, request.requestor, reply.property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes_.data()),
                        static_cast<int>(bytes_.size()));
      } else {
        XSelectInput(display_, request.requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = static_cast<long>(bytes_.size());
        XChangeProperty(display_, request.requestor, reply.property, atoms_.incr, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({request.requestor, reply.property, type, 0, Clock::now()});
      }
    } else {
      reply.property = None;  // MULTIPLE and every other target are refused
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  void Continue(const XPropertyEvent& deleted) {
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == deleted.window && t.property == deleted.atom;
    });
    if (it == transfers_.end()) return;
    const std::size_t length = std::min(chunk_, bytes_.size() - it->offset);
    XChangeProperty(display_, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes_.data() + it->offset),
                    static_cast<int>(length));
    it->offset += length;
    it->lastServed = Clock::now();
    // The empty chunk written after the last one ends the transfer.
    if (length == 0) End(static_cast<std::size_t>(it - transfers_.begin()));
    XFlush(display_);
  }

  void Forget(Window requestor) {
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor; });
  }

  Display* display_;
  ByteBuffer bytes_;
  Atoms atoms_{};
  std::size_t chunk_ = 0;
  Window window_ = 0;
  Time time_ = CurrentTime;
  std::vector<Transfer> transfers_;
};

}  // namespace

int main(int argc, char** argv) {
  lodwen::holder::PrepareProcess();
  ByteBuffer bytes = lodwen::holder::ReadAll(0);
  lodwen::holder::Detach();

  Display* display = XOpenDisplay(argc > 1 ? argv[1] : nullptr);
  if (display == nullptr) return 1;  // the status pipe closes unanswered
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(ConnectionLost);
  Holder holder(display, std::move(bytes));
  if (!holder.TakeClipboard()) return 1;
  if (!lodwen::holder::Confirm()) return 1;
  holder.Serve();
  XCloseDisplay(display);
  return 0;
}
