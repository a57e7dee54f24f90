// Entry names that are not UTF-8 reach the clipboard as GLib shows file
// names; lodwen-report keeps that rule without GLib, so the rule is held to
// GLib's own function here.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "encoding/decode.h"

namespace lodwen {
namespace {

using namespace std::string_literals;

TEST(DisplayName, NamesThatAreNotUtf8AreShownAsGLibShowsThem) {
  const std::string names[] = {
      "plain.txt",
      "日本語.txt",
      "caf\xE9.txt",                               // Latin-1
      "\x93\xfa\x96\x7b.txt",                      // Shift-JIS
      "\xE6\x97.txt",                              // a sequence cut short
      "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF5",  // overlong, surrogate, past U+10FFFF
      "a\x80\xBF\xFE\xFF",             // stray continuation bytes, bytes UTF-8 never has
      "\xF0\x9F\x98\x80\xF0\x9F\x98",  // a whole four-byte sequence, then a cut one
  };
  for (const std::string& name : names) {
    gchar* shown = g_filename_display_name(name.c_str());
    std::string ours;
    AppendValidUtf8(name, ours);
    EXPECT_EQ(ours, std::string(shown)) << testing::PrintToString(name);
    g_free(shown);
  }
}

}  // namespace
}  // namespace lodwen
