// Tells which cursor the pointer shows, from its image: the X server's
// current cursor (XFixes) against every frame the cursor theme gives for a
// cursor name (Xcursor, with the theme and size a program on this display
// would load). Prints "NAME" when the image is one of NAME's frames, or
// "other (the cursor's own name, WIDTHxHEIGHT)"; exits 0 either way, 1 when
// it cannot tell.
// Usage: lodwen_test_cursor_image NAME
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

namespace {

bool SameImage(const XFixesCursorImage& shown, const XcursorImage& frame) {
  if (shown.width != frame.width || shown.height != frame.height || shown.xhot != frame.xhot ||
      shown.yhot != frame.yhot)
    return false;
  const unsigned long pixels = static_cast<unsigned long>(shown.width) * shown.height;
  for (unsigned long i = 0; i < pixels; ++i) {
    // XFixes hands 32-bit ARGB pixels in longs.
    if ((shown.pixels[i] & 0xffffffffUL) != frame.pixels[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s NAME\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int event = 0;
  int error = 0;
  if (display == nullptr || !XFixesQueryExtension(display, &event, &error)) {
    std::fprintf(stderr, "no display with XFixes\n");
    return 1;
  }
  XcursorImages* frames =
      XcursorLibraryLoadImages(argv[1], XcursorGetTheme(display), XcursorGetDefaultSize(display));
  XFixesCursorImage* shown = XFixesGetCursorImage(display);
  if (frames == nullptr || shown == nullptr) {
    std::fprintf(stderr, "no %s in the cursor theme, or no cursor shown\n",
                 frames == nullptr ? argv[1] : "image");
    return 1;
  }
  bool matches = false;
  for (int i = 0; i < frames->nimage && !matches; ++i)
    matches = SameImage(*shown, *frames->images[i]);
  if (matches) {
    std::printf("%s\n", argv[1]);
  } else {
    std::printf("other (%s, %ux%u)\n", shown->name != nullptr ? shown->name : "", shown->width,
                shown->height);
  }
  XFree(shown);
  XcursorImagesDestroy(frames);
  XCloseDisplay(display);
  return 0;
}
