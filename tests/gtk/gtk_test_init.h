// The start every GTK test program shares: GoogleTest's flags taken, GTK on
// an X11 display (the tests ask X11 facts of their windows), and a plain
// word when there is none to open.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace lodwen {

inline bool InitGtkTests(int* argc, char*** argv) {
  testing::InitGoogleTest(argc, *argv);
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(argc, argv)) {
    std::fprintf(stderr, "cannot open the display; run this test under Xvfb\n");
    return false;
  }
  return true;
}

}  // namespace lodwen
