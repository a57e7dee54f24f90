// A minimal clipboard manager for the end-to-end tests: owns
// CLIPBOARD_MANAGER and, when the clipboard's owner asks it to save the
// clipboard (SAVE_TARGETS), copies the UTF8_STRING text and serves it from
// then on. Prints "ready" once it owns CLIPBOARD_MANAGER.
// Usage: lodwen_test_clipboard_manager [refuse|silent|pretend]
//   refuse:  refuses every SAVE_TARGETS;
//   silent:  never answers SAVE_TARGETS at all;
//   pretend: says yes to SAVE_TARGETS and keeps nothing (as the X window
//            manager of wlroots-based compositors does for Xwayland).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

struct Atoms {
  Atom manager, clipboard, saveTargets, targets, utf8, saved;
};

Bool IsNotifyFor(Display*, XEvent* event, XPointer window) {
  return event->type == SelectionNotify &&
         event->xselection.requestor == *reinterpret_cast<Window*>(window);
}

// The clipboard's UTF8_STRING text, read whole (the tests keep it small).
bool CopyClipboard(Display* display, Window window, const Atoms& atoms, Time time,
                   std::string& text) {
  XConvertSelection(display, atoms.clipboard, atoms.utf8, atoms.saved, window, time);
  XEvent event;
  XIfEvent(display, &event, IsNotifyFor, reinterpret_cast<XPointer>(&window));
  if (event.xselection.property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atoms.saved, 0, 1 << 24, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success) {
    return false;
  }
  const bool ok = type == atoms.utf8 && format == 8;
  if (ok) text.assign(reinterpret_cast<char*>(data), count);
  XFree(data);
  return ok;
}

void Reply(Display* display, const XSelectionRequestEvent& request, Atom property) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.property = property;
  reply.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  Atoms atoms{XInternAtom(display, "CLIPBOARD_MANAGER", False),
              XInternAtom(display, "CLIPBOARD", False),
              XInternAtom(display, "SAVE_TARGETS", False),
              XInternAtom(display, "TARGETS", False),
              XInternAtom(display, "UTF8_STRING", False),
              XInternAtom(display, "_LODWEN_TEST_SAVED", False)};
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, atoms.manager, window, CurrentTime);
  if (XGetSelectionOwner(display, atoms.manager) != window) return 1;
  std::puts("ready");
  std::fflush(stdout);

  std::string saved;
  bool serving = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) {
      serving = false;
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      const Atom property = request.property == None ? request.target : request.property;
      if (request.selection == atoms.manager && request.target == atoms.saveTargets &&
          mode == "silent") {
        continue;
      } else if (request.selection == atoms.manager && request.target == atoms.saveTargets &&
                 mode == "refuse") {
        Reply(display, request, None);
      } else if (request.selection == atoms.manager && request.target == atoms.saveTargets &&
                 mode == "pretend") {
        Reply(display, request, property);
      } else if (request.selection == atoms.manager && request.target == atoms.saveTargets) {
        std::string text;
        const bool copied = CopyClipboard(display, window, atoms, request.time, text);
        if (copied) {
          saved = text;
          XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
          serving = XGetSelectionOwner(display, atoms.clipboard) == window;
        }
        Reply(display, request, copied ? property : None);
      } else if (request.selection == atoms.clipboard && serving && request.target == atoms.utf8) {
        XChangeProperty(display, request.requestor, property, atoms.utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(saved.data()),
                        static_cast<int>(saved.size()));
        Reply(display, request, property);
      } else if (request.selection == atoms.clipboard && serving &&
                 request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.utf8};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        Reply(display, request, property);
      } else {
        Reply(display, request, None);
      }
    }
  }
}
