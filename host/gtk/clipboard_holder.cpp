// lodwen-clipboard-holder: keeps Lodwen's report on the X11 clipboard after
// the program has ended, for desktops without a clipboard manager or whose
// manager will not keep it (an X11 selection otherwise dies with the client
// that owns it).
//
// Started by lodwen as holder_process.h describes, with the X display's name.
// It serves the bytes unchanged until another client takes the CLIPBOARD
// selection, and finishes the transfers under way then. Large texts go out
// in INCR chunks.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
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
  const ByteBuffer* bytes;
  std::size_t offset;
  Clock::time_point lastServed;
};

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
    stringBytes_ = lodwen::holder::StringBytes(bytes_, latin1_);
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

  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Serves until another client owns the clipboard, then until the transfers
  // already under way have ended: readers that asked before the copy are
  // owed the whole text, however slowly they read it.
  void Serve() {
    bool owner = true;
    while (owner || !transfers_.empty()) {
      if (!WaitForEvent()) {
        DropStalled();
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case SelectionClear:
          if (event.xselectionclear.selection == atoms_.clipboard) owner = false;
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
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          oldest + lodwen::holder::kTransferStall - Clock::now());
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
      if (now - transfers_[i].lastServed >= lodwen::holder::kTransferStall) End(i);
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

  // The bytes a text target is served with: STRING is Latin-1, and has none
  // where the text is not all Latin-1; the others are UTF-8.
  const ByteBuffer* TextFor(Atom target) const {
    if (target == XA_STRING) return stringBytes_;
    if (target == atoms_.utf8 || target == atoms_.textPlainUtf8 || target == atoms_.text) {
      return &bytes_;
    }
    return nullptr;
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

    if (request.selection != atoms_.clipboard || request.owner != window_) {
      reply.property = None;
    } else if (request.target == atoms_.multiple) {
      // MULTIPLE names its pairs in a property, so it needs one of its own.
      if (request.property == None || !ConvertEach(request.requestor, request.property)) {
        reply.property = None;
      }
    } else if (!Convert(request.requestor, request.target, reply.property)) {
      reply.property = None;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  // Writes `target` into the requestor's `property`; false when the target
  // is refused.
  bool Convert(Window requestor, Atom target, Atom property) {
    Replace(requestor, property);
    if (target == atoms_.targets) {
      std::vector<Atom> offered{atoms_.targets, atoms_.timestamp, atoms_.utf8,
                                atoms_.textPlainUtf8};
      if (stringBytes_ != nullptr) offered.push_back(XA_STRING);
      offered.push_back(atoms_.text);
      XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()),
                      static_cast<int>(offered.size()));
      return true;
    }
    if (target == atoms_.timestamp) {
      const long when = static_cast<long>(time_);
      XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&when), 1);
      return true;
    }
    const ByteBuffer* text = TextFor(target);
    if (text == nullptr) return false;
    // TEXT lets the owner choose the encoding; the bytes are UTF-8.
    const Atom type = target == atoms_.text ? atoms_.utf8 : target;
    if (text->size() <= chunk_) {
      XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()),
                      static_cast<int>(text->size()));
      return true;
    }
    XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = static_cast<long>(text->size());
    XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_.push_back({requestor, property, type, text, 0, Clock::now()});
    return true;
  }

  // MULTIPLE: `property` holds (target, property) pairs, each served as if
  // asked alone; a refused pair's property is written back as None, which
  // is how the requestor learns which ones failed.
  bool ConvertEach(Window requestor, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, requestor, property, 0, 0x10000, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
      return false;
    }
    std::vector<Atom> pairs;
    if (data != nullptr) {
      // Xlib hands 32-bit items over as longs, the size of an Atom.
      const auto* items = reinterpret_cast<const Atom*>(data);
      pairs.assign(items, items + count);
      XFree(data);
    }
    if (format != 32 || pairs.empty() || pairs.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      const bool served = pairs[i] != atoms_.multiple && pairs[i + 1] != None &&
                          Convert(requestor, pairs[i], pairs[i + 1]);
      if (!served) pairs[i + 1] = None;
    }
    XChangeProperty(display_, requestor, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()),
                    static_cast<int>(pairs.size()));
    return true;
  }

  void Continue(const XPropertyEvent& deleted) {
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == deleted.window && t.property == deleted.atom;
    });
    if (it == transfers_.end()) return;
    const std::size_t length = std::min(chunk_, it->bytes->size() - it->offset);
    XChangeProperty(display_, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->bytes->data() + it->offset),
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
  ByteBuffer latin1_;                        // where the text is Latin-1 but not ASCII
  const ByteBuffer* stringBytes_ = nullptr;  // STRING's, if it has any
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
