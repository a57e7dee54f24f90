#include "host/posix/posix_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lodwen {
namespace {

struct SettingsPathCase {
  const char* name;
  bool besideExists;
  std::optional<std::string> xdgConfigHome;
  std::string home;
  std::string expected;
};

TEST(ChooseSettingsPath, FollowsThePortableFileThenTheXdgRules) {
  const SettingsPathCase cases[] = {
      {"beside wins over XDG", true, "/xdg", "/home/u", "/opt/lodwen/bin/lodwen.ini"},
      {"XDG_CONFIG_HOME", false, "/xdg", "/home/u", "/xdg/lodwen/lodwen.ini"},
      {"XDG trailing slash", false, "/xdg/", "/home/u", "/xdg/lodwen/lodwen.ini"},
      {"unset XDG", false, std::nullopt, "/home/u", "/home/u/.config/lodwen/lodwen.ini"},
      {"empty XDG", false, "", "/home/u", "/home/u/.config/lodwen/lodwen.ini"},
      {"relative XDG is ignored", false, "cfg", "/home/u", "/home/u/.config/lodwen/lodwen.ini"},
      {"home is the root", false, std::nullopt, "/", "/.config/lodwen/lodwen.ini"},
      {"XDG is the root", false, "/", "/home/u", "/lodwen/lodwen.ini"},
      {"blank in home", false, std::nullopt, "/home/a b", "/home/a b/.config/lodwen/lodwen.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseSettingsPath("/opt/lodwen/bin/lodwen", c.besideExists, c.xdgConfigHome, c.home),
              c.expected)
        << c.name;
  }
}

// The real environment: a lodwen.ini beside the running executable is only
// used while it exists as a file.
TEST(PosixEnvironment, UsesTheFileBesideTheExecutableOnlyWhenItExists) {
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  const std::filesystem::path beside = std::filesystem::path(exe).parent_path() / "lodwen.ini";
  ASSERT_FALSE(std::filesystem::exists(beside)) << "left over from an earlier run: " << beside;
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "/nowhere/cfg", 1), 0);
  PosixEnvironment environment({"a", "b c"}, exe);
  EXPECT_EQ(environment.Arguments(), (std::vector<Bytes>{"a", "b c"}));
  EXPECT_EQ(environment.SettingsFilePath(), "/nowhere/cfg/lodwen/lodwen.ini");
  { std::ofstream(beside) << "[main]\n"; }
  EXPECT_EQ(environment.SettingsFilePath(), beside.string());
  std::filesystem::remove(beside);
  std::filesystem::create_directory(beside);  // a directory is not a settings file
  EXPECT_EQ(environment.SettingsFilePath(), "/nowhere/cfg/lodwen/lodwen.ini");
  std::filesystem::remove(beside);
}

}  // namespace
}  // namespace lodwen
