// A clipboard reader for the end-to-end tests that reads the CLIPBOARD's
// UTF8_STRING in INCR chunks the way real readers misbehave, and writes
// what it was given on standard output.
// Usage: lodwen_test_incr_reader abandon|two|stall|slow MS
//   abandon: reads two chunks, gives the transfer up, asks again on the same
//            window and property, and writes the second transfer whole;
//   two:     runs two transfers to one window on two properties, finishes
//            the first before reading any more of the second, and writes
//            both, one after the other;
//   stall:   starts a transfer and never reads past its first chunk; writes
//            "dropped" once the owner stops watching the window for it and
//            serves nothing more when the chunk is at last deleted;
//   slow:    holds each chunk MS milliseconds before deleting it (a busy
//            reader), and writes the text whole.
// Exits 1, with the reason on standard error, when the owner leaves it
// waiting or breaks the protocol.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

Display* display = nullptr;
Window window = 0;
Atom clipboard, utf8, incr;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "incr reader: %s\n", why.c_str());
  std::exit(1);
}

// The next event, or a failure when none comes within `seconds`.
XEvent Next(int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (XPending(display) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) Fail("the owner left the reader waiting");
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, static_cast<int>(left.count()));
  }
  XEvent event;
  XNextEvent(display, &event);
  return event;
}

void Ask(Atom property) {
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XFlush(display);
}

// Waits for the answer to Ask, passing over the property's other changes.
void AwaitAnswer(Atom property) {
  for (;;) {
    const XEvent event = Next(10);
    if (event.type != SelectionNotify) continue;
    if (event.xselection.property != property) Fail("the request was refused");
    return;
  }
}

// The property's value, deleted as it is read (which asks for the next chunk).
std::string Take(Atom property, Atom* type) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1L << 24, True, AnyPropertyType, type,
                         &format, &count, &after, &data) != Success) {
    Fail("the property cannot be read");
  }
  std::string value;
  if (data != nullptr) {
    value.assign(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long) : 1));
    XFree(data);
  }
  return value;
}

void TakeIncrHeader(Atom property) {
  Atom type = None;
  Take(property, &type);
  if (type != incr) Fail("the text did not come in INCR chunks");
}

// Waits for the next chunk in `property`; other properties' chunks are left
// where they are. A notice whose chunk was already taken finds no property.
// The chunk is deleted `hold` after it came, which is when the owner may
// write the next.
std::string NextChunk(Atom property, std::chrono::milliseconds hold = {}) {
  for (;;) {
    const XEvent event = Next(10);
    if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue &&
        event.xproperty.atom == property) {
      std::this_thread::sleep_for(hold);
      Atom type = None;
      std::string chunk = Take(property, &type);
      if (type == None) continue;
      if (type != utf8) Fail("a chunk of another type");
      return chunk;
    }
  }
}

std::string ReadToEnd(Atom property, std::chrono::milliseconds holdEach = {}) {
  std::string text;
  for (;;) {
    const std::string chunk = NextChunk(property, holdEach);
    if (chunk.empty()) return text;
    text += chunk;
  }
}

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// True while some client (the owner: this reader watches nothing) selects
// property changes on our window.
bool Watched() {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  return (attributes.all_event_masks & PropertyChangeMask) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("no display");
  clipboard = XInternAtom(display, "CLIPBOARD", False);
  utf8 = XInternAtom(display, "UTF8_STRING", False);
  incr = XInternAtom(display, "INCR", False);
  const Atom first = XInternAtom(display, "_LODWEN_TEST_FIRST", False);
  const Atom second = XInternAtom(display, "_LODWEN_TEST_SECOND", False);
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);

  if (mode == "abandon") {
    Ask(first);
    AwaitAnswer(first);
    TakeIncrHeader(first);
    NextChunk(first);
    NextChunk(first);
    Ask(first);
    AwaitAnswer(first);
    TakeIncrHeader(first);
    Write(ReadToEnd(first));
  } else if (mode == "two") {
    Ask(first);
    AwaitAnswer(first);
    Ask(second);
    AwaitAnswer(second);
    TakeIncrHeader(first);
    TakeIncrHeader(second);
    Write(ReadToEnd(first));
    // The second's first chunk came while the first was read, and its
    // notice went by unheeded; it waits, unread, in its property.
    Atom type = None;
    const std::string chunk = Take(second, &type);
    if (type != utf8 || chunk.empty()) Fail("the second transfer's first chunk is missing");
    Write(chunk);
    Write(ReadToEnd(second));
  } else if (mode == "stall") {
    Ask(first);
    AwaitAnswer(first);
    TakeIncrHeader(first);
    // The first chunk taken; the second is left unread from here on.
    NextChunk(first);
    XSelectInput(display, window, NoEventMask);
    XSync(display, False);
    if (!Watched()) Fail("the owner stopped watching a transfer in progress");
    const auto start = std::chrono::steady_clock::now();
    while (Watched()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
        Fail("a stalled transfer is still watched after a minute");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The reader comes back at last: nothing more is written for it. Events
    // of the chunk written before the reader stopped listening may still be
    // queued here; they are old news, not a transfer served on.
    XSync(display, True);
    XSelectInput(display, window, PropertyChangeMask);
    XDeleteProperty(display, window, first);
    XSync(display, False);
    const auto asked = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - asked < std::chrono::seconds(2)) {
      if (XPending(display) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == first &&
          event.xproperty.state == PropertyNewValue) {
        Fail("a dropped transfer was served on");
      }
    }
    std::puts("dropped");
  } else if (mode == "slow" && argc > 2) {
    Ask(first);
    AwaitAnswer(first);
    TakeIncrHeader(first);
    Write(ReadToEnd(first, std::chrono::milliseconds(std::atoi(argv[2]))));
  } else {
    Fail("usage: lodwen_test_incr_reader abandon|two|stall|slow MS");
  }
  std::fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
