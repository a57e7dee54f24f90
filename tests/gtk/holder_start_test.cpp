// Starting a clipboard holder: the report reaches it whole, only its "1"
// counts as success, and no pipe end of ours outlives the attempt (one left
// open would keep a shell's $(lodwen ...) waiting, or a holder from ever
// seeing the end of its input).
#include "host/gtk/holder_start.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "host/gtk/gtk_clipboard.h"
#include "tests/open_descriptors.h"
#include "tests/temp_dir_fixture.h"

namespace lodwen {
namespace {

class HolderStartTest : public TempDirTest {
 protected:
  HolderStartTest() : TempDirTest("lodwen-holder-test-") {}

  // A stand-in holder: a shell script, run as lodwen runs the real ones.
  std::string Holder(const std::string& name, const std::string& script) {
    Write(name, "#!/bin/sh\n" + script + "\n");
    EXPECT_EQ(::chmod(Path(name).c_str(), 0755), 0);
    return Path(name);
  }
};

TEST_F(HolderStartTest, SucceedsOnlyWhenTheHolderConfirmsAndLeavesNoDescriptorOpen) {
  const IgnoringSigpipe ignoring;  // as lodwen's main ignores it
  // More than the pipe takes at once, so a holder that reads nothing fails
  // the write itself.
  std::string report;
  for (int i = 0; report.size() < (3u << 20); ++i)
    report += "name.txt\t" + std::to_string(i) + "\tline \x01\xff\r\n";
  const std::string received = Path("received");
  struct Case {
    std::string holder;
    bool confirmed;
  };
  const Case cases[] = {
      // Reads all, checks the display argument, answers "1".
      {Holder("serves", "[ \"$1\" = :42 ] || exit 1\ncat >'" + received + "' && printf 1"), true},
      {Holder("silent", "cat >/dev/null"), false},
      {Holder("says-no", "cat >/dev/null; printf 0"), false},
      {Holder("reads-nothing", "printf 1"), false},
      {Holder("not-executable", "printf 1"), false},
      {Path("missing"), false},
      {"", false},
  };
  ASSERT_EQ(::chmod(Path("not-executable").c_str(), 0644), 0);
  for (const Case& c : cases) {
    const auto before = OpenDescriptors();
    EXPECT_EQ(StartHolder(c.holder, ":42", report), c.confirmed) << c.holder;
    EXPECT_EQ(OpenDescriptors(), before) << c.holder;
  }
  EXPECT_TRUE(Read("received") == report) << Read("received").size() << " bytes received";
}

// A report GTK cannot serve from this process (its length counts in a gint)
// must never be served as nothing, or as what is left of a wrapped length,
// while the notice says it is stored.
TEST(GtkServing, OnlyWhatAGintCanCount) {
  const std::size_t most = 2147483647;  // G_MAXINT
  const struct {
    std::size_t size;
    bool served;
  } cases[] = {{0, true},
               {most, true},
               {most + 1, false},
               {std::size_t{1} << 32, false},
               {(std::size_t{1} << 32) + 10, false}};
  for (const auto& c : cases) EXPECT_EQ(GtkCanServe(c.size), c.served) << c.size;
}

}  // namespace
}  // namespace lodwen
