// Saving the settings file on POSIX systems in the places users keep it: a
// symbolic link into a dotfiles repository, a portable copy in a directory
// the user may not write, a file that belongs to someone else.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "host/posix/ini_profile.h"
#include "host/posix/posix_files.h"
#include "settings/settings_file.h"

namespace lodwen {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

const SearchSettings kSaved{.key = "new key", .moji = true, .cmt = true};
// A file with another section and the four keys, and what saving kSaved
// makes of it.
const std::string kOld = "[other]\r\nx=1\r\n[main]\r\nkey=old\r\nmoji=0\r\nline=1\r\ncmt=0\r\n";
const std::string kNew = "[other]\r\nx=1\r\n[main]\r\nkey=new key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n";
// A fresh file holding kSaved.
const std::string kFresh = "[main]\r\nkey=new key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n";

bool IsRoot() {
  return ::geteuid() == 0;
}

struct Outcome {
  int status;           // the child's exit status: 0 saved, 1 refused, other: broken
  std::string message;  // the error's message when refused
};

// Runs `save` in a child process as a user without privileges: nobody when
// the tests run as root (root writes wherever it likes), this user
// otherwise. `fileSizeLimit` caps the size of any file the child writes.
Outcome SaveAsUnprivileged(const std::function<void()>& save,
                           rlim_t fileSizeLimit = RLIM_INFINITY) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (IsRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(3);
    }
    if (fileSizeLimit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    }
    int status = 0;
    try {
      save();
    } catch (const Error& error) {
      const std::string message = error.what();
      if (::write(pipeFds[1], message.data(), message.size()) < 0) ::_exit(5);
      status = 1;
    } catch (...) {
      status = 6;
    }
    ::_exit(status);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {-1, message};
  return {WEXITSTATUS(status), message};
}

class SettingsSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("lodwen-save-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Others (nobody) may pass through, not write.
    fs::permissions(dir, fs::perms(0755));
  }
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (fs::is_directory(entry.symlink_status())) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
      }
    }
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    return ReadRegularFile(Path(name)).value_or("<unreadable>");
  }
  std::set<std::string> Entries(const std::string& name) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path(name)))
      names.insert(entry.path().filename().string());
    return names;
  }
  struct stat Stat(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(::stat(Path(name).c_str(), &info), 0) << name;
    return info;
  }
  void Save(const std::string& name) const {
    IniProfileStore profile;
    SaveSettings(Path(name), kSaved, profile, Utf8Texts().cannotWrite);
  }
  std::string Refusal(const std::string& name) const {
    return WithArgument(Utf8Texts().cannotWrite, Path(name));
  }

  fs::path dir;
};

TEST_F(SettingsSaveTest, ALinkStaysALinkAndTheFileItNamesIsSaved) {
  fs::create_directories(Path("dotfiles"));
  fs::create_directories(Path("cfg"));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link (in cfg) -> what it holds
    const char* target;                                      // the file finally named
    bool exists;                                             // before the save
  };
  const std::string absolute = Path("dotfiles/abs.ini");
  const Case cases[] = {
      {"relative link", {{"lodwen.ini", "../dotfiles/rel.ini"}}, "dotfiles/rel.ini", true},
      {"absolute link", {{"lodwen.ini", absolute}}, "dotfiles/abs.ini", true},
      {"link to a link",
       {{"lodwen.ini", "middle.ini"}, {"middle.ini", "../dotfiles/chain.ini"}},
       "dotfiles/chain.ini",
       true},
      // The shell's `>` makes a link's missing file; so does the save.
      {"link to a file still to be made",
       {{"lodwen.ini", "../dotfiles/new.ini"}},
       "dotfiles/new.ini",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [link, holds] : c.links) fs::create_symlink(holds, Path("cfg/" + link));
    if (c.exists) Write(c.target, kOld);
    const std::set<std::string> cfgBefore = Entries("cfg");
    const std::set<std::string> dotfilesBefore = Entries("dotfiles");

    ASSERT_NO_THROW(Save("cfg/lodwen.ini"));
    for (const auto& [link, holds] : c.links) {
      EXPECT_TRUE(fs::is_symlink(Path("cfg/" + link))) << link;
      EXPECT_EQ(fs::read_symlink(Path("cfg/" + link)).string(), holds) << link;
    }
    EXPECT_EQ(Read(c.target), c.exists ? kNew : kFresh);
    // No temporary file left on either side, and nothing else made.
    EXPECT_EQ(Entries("cfg"), cfgBefore);
    std::set<std::string> dotfilesAfter = dotfilesBefore;
    dotfilesAfter.insert(fs::path(c.target).filename().string());
    EXPECT_EQ(Entries("dotfiles"), dotfilesAfter);
    IniProfileStore profile;
    EXPECT_EQ(LoadSettings(Path("cfg/lodwen.ini"), profile), kSaved);

    for (const auto& entry : c.links) fs::remove(Path("cfg/" + entry.first));
  }
}

TEST_F(SettingsSaveTest, ALoopOfLinksIsRefusedAndLeftAlone) {
  fs::create_symlink("other.ini", Path("lodwen.ini"));
  fs::create_symlink("lodwen.ini", Path("other.ini"));
  try {
    Save("lodwen.ini");
    FAIL() << "saved through a loop of links";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), Refusal("lodwen.ini"));
  }
  EXPECT_EQ(Entries(""), (std::set<std::string>{"lodwen.ini", "other.ini"}));
  EXPECT_EQ(fs::read_symlink(Path("lodwen.ini")).string(), "other.ini");
}

TEST_F(SettingsSaveTest, WhereTheDirectoryAllowsItTheFileIsReplacedAtomically) {
  Write("lodwen.ini", kOld);
  ASSERT_EQ(::chmod(Path("lodwen.ini").c_str(), 0640), 0);
  const ino_t before = Stat("lodwen.ini").st_ino;
  // A reader that opened the file before the save keeps reading the old
  // content whole: the new file replaced it instead of overwriting it.
  const int reader = ::open(Path("lodwen.ini").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  Save("lodwen.ini");
  EXPECT_EQ(Read("lodwen.ini"), kNew);
  EXPECT_NE(Stat("lodwen.ini").st_ino, before);
  EXPECT_EQ(Stat("lodwen.ini").st_mode & 07777, 0640u);
  std::string old(kOld.size() + 16, '\0');
  const ssize_t got = ::pread(reader, old.data(), old.size(), 0);
  ::close(reader);
  ASSERT_GE(got, 0);
  old.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(old, kOld);
  EXPECT_EQ(Entries(""), std::set<std::string>{"lodwen.ini"});
}

TEST_F(SettingsSaveTest, AWritableFileInADirectoryThatCannotBeWrittenIsSavedWhole) {
  fs::create_directories(Path("opt"));
  // Old contents longer and shorter than the new one: nothing of the old may
  // be left over at the end, and nothing of the new may be missing.
  const std::string longer = kOld + "; " + std::string(300, 'x') + "\r\n";
  const std::string shorter = "[main]\r\nkey=k\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {longer, kNew + "; " + std::string(300, 'x') + "\r\n"},
      {shorter, kFresh},
  };
  for (const auto& [old, saved] : cases) {
    SCOPED_TRACE(old.size());
    fs::permissions(Path("opt"), fs::perms(0755));
    Write("opt/lodwen.ini", old);
    ASSERT_EQ(::chmod(Path("opt/lodwen.ini").c_str(), 0604), 0);
    if (IsRoot()) {
      ASSERT_EQ(::chown(Path("opt/lodwen.ini").c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(Path("opt"), fs::perms(0555));
    const struct stat before = Stat("opt/lodwen.ini");

    const Outcome outcome = SaveAsUnprivileged([&] { Save("opt/lodwen.ini"); });
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    EXPECT_EQ(Read("opt/lodwen.ini"), saved);
    const struct stat after = Stat("opt/lodwen.ini");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Entries("opt"), std::set<std::string>{"lodwen.ini"});
  }
}

TEST_F(SettingsSaveTest, ARewriteThatCannotGrowTheFileLeavesTheOldContent) {
  fs::create_directories(Path("opt"));
  Write("opt/lodwen.ini", kOld);
  if (IsRoot()) {
    ASSERT_EQ(::chown(Path("opt/lodwen.ini").c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(Path("opt"), fs::perms(0555));
  // The key makes the file far larger than the child may write.
  const Outcome outcome = SaveAsUnprivileged(
      [&] {
        IniProfileStore profile;
        SaveSettings(Path("opt/lodwen.ini"),
                     {.key = std::string(4000, 'k'), .moji = true, .line = true, .cmt = true},
                     profile, Utf8Texts().cannotWrite);
      },
      1024);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.message, Refusal("opt/lodwen.ini"));
  EXPECT_EQ(Read("opt/lodwen.ini"), kOld);
}

TEST_F(SettingsSaveTest, OwnerGroupAndModeAreKept) {
  if (!IsRoot()) GTEST_SKIP() << "files of another owner need root to make";
  // Root saves a user's file in a directory it may write: the new file gets
  // the old owner and group.
  Write("users.ini", kOld);
  ASSERT_EQ(::chown(Path("users.ini").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(Path("users.ini").c_str(), 0640), 0);
  const ino_t before = Stat("users.ini").st_ino;
  Save("users.ini");
  struct stat after = Stat("users.ini");
  EXPECT_EQ(Read("users.ini"), kNew);
  EXPECT_NE(after.st_ino, before);  // still replaced atomically
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_EQ(after.st_gid, static_cast<gid_t>(kNobody));
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  // A user saves root's shared file in a directory open to all: a new file
  // of its own cannot be given root as owner, so the file is written as it
  // stands.
  fs::create_directories(Path("shared"));
  fs::permissions(Path("shared"), fs::perms(0777));
  Write("shared/lodwen.ini", kOld);
  ASSERT_EQ(::chmod(Path("shared/lodwen.ini").c_str(), 0666), 0);
  const ino_t shared = Stat("shared/lodwen.ini").st_ino;
  const Outcome outcome = SaveAsUnprivileged([&] { Save("shared/lodwen.ini"); });
  EXPECT_EQ(outcome.status, 0) << outcome.message;
  after = Stat("shared/lodwen.ini");
  EXPECT_EQ(Read("shared/lodwen.ini"), kNew);
  EXPECT_EQ(after.st_ino, shared);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_gid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(Entries("shared"), std::set<std::string>{"lodwen.ini"});
}

}  // namespace
}  // namespace lodwen
