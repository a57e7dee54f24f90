// Faults that the fuzzers and the hostile-input runs found, each kept here so
// that it cannot come back.
#include <gtest/gtest.h>

#include <string>

#include "host/fake/fake_host.h"
#include "search/report.h"

namespace lodwen {
namespace {

// A line longer than the read buffer used to be searched for its end again
// from its first byte after every read. A reader that hands out small pieces
// (a pipe, a network file system) then made an 8 MB line cost some 10^12
// byte tests, which never finished; searched once, it takes a moment.
TEST(Regression, ALongLineReadInSmallPiecesIsSearchedOnce) {
  fake::World world;
  const std::string tail = "...KEY here";
  world.files.Add("C:\\d\\long.txt", std::string(8 << 20, 'a') + tail + "\r\nkey\r\n");
  world.files.readSize = 16;
  SearchSettings held{.key = "key", .line = true};
  EXPECT_EQ(BuildReport(held, {"C:\\d\\long.txt"}, world.files, world.texts.reportHeader,
                        ReportEncodings{})
                .text.str(),
            std::string(world.texts.reportHeader) + "key\r\nlong.txt\t2\r\n");
}

}  // namespace
}  // namespace lodwen
