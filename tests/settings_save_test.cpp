// Saving the settings file on POSIX systems in the places users keep it: a
// symbolic link into a dotfiles repository, a portable copy in a directory
// the user may not write, a file that belongs to someone else.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "host/posix/ini_profile.h"
#include "host/posix/posix_environment.h"
#include "host/posix/posix_files.h"
#include "settings/settings_file.h"
#include "settings_rows.h"

namespace lodwen {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

const SearchSettings kSaved{.key = "new key", .moji = true, .cmt = true};
// A file with another section and every setting's key, and what saving
// kSaved makes of it. These tests are about where and how the bytes land,
// not which keys they hold: the keys' lines come from the settings' rows,
// whose bytes settings_file_test.cpp spells out.
const std::string kOtherSection = "[other]\r\nx=1\r\n[main]\r\n";
const std::string kOld = kOtherSection + rows::SavedLines({.key = "old", .line = true});
const std::string kNew = kOtherSection + rows::SavedLines(kSaved);
// A fresh file holding kSaved.
const std::string kFresh = rows::SavedFile(kSaved);

bool IsRoot() {
  return ::geteuid() == 0;
}

// Faults put into the system calls a save makes, set in a child process
// just before its save (see the definitions after this namespace).
enum class Fault {
  kNone,
  kOverwriteFails,  // the write at the file's start stops after a few bytes, then fails once
  kOverwriteFailing,
  kKilledAtTruncate,  // the process is killed at its first truncate
  kWatchUmask,        // any change of the umask is noted
  // At the first flush made as another user than root, a process of that
  // user's sends SIGKILL to every thread of `program`, as a link's owner may
  // try while root's save runs as them.
  kOwnerSignalsProgram,
  // The process is killed at the `killAtStep`th write, truncate or flush,
  // before the system does it.
  kKilledAtStep,
};
std::atomic<Fault> fault{Fault::kNone};
std::atomic<int> killAtStep{0};
std::atomic<pid_t> program{0};
// Shared with every process forked after it is set: the user that signalled
// `program`, so that a test knows the attack was made.
std::atomic<uid_t>* signalledAs = nullptr;
std::atomic<bool> umaskChanged{false};

struct Outcome {
  int status;           // the child's exit status: 0 saved, 1 refused, other: broken
  std::string message;  // the error's message when refused
};

// Runs `save` in a child process; when `unprivileged`, as a user without
// privileges: nobody when the tests run as root (root writes wherever it
// likes), this user otherwise. `fileSizeLimit` caps the size of any file the child writes;
// a write past it fails, or, unless `ignoreSizeSignal`, kills the child
// where the save does not guard against that itself.
Outcome RunSave(const std::function<void()>& save, bool unprivileged, rlim_t fileSizeLimit,
                bool ignoreSizeSignal) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (unprivileged && IsRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(3);
    }
    if (fileSizeLimit != RLIM_INFINITY) {
      // A write past the limit then fails with EFBIG.
      if (ignoreSizeSignal) ::signal(SIGXFSZ, SIG_IGN);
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

Outcome SaveAsUnprivileged(const std::function<void()>& save, rlim_t fileSizeLimit = RLIM_INFINITY,
                           bool ignoreSizeSignal = true) {
  return RunSave(save, true, fileSizeLimit, ignoreSizeSignal);
}

// Runs `save` in a child process as this process's own user, so that a save
// that changes identities or signals cannot touch the test's own.
Outcome SaveInChild(const std::function<void()>& save) {
  return RunSave(save, false, RLIM_INFINITY, true);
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
  // Saves as this process (root) in a child, as SaveAsUnprivileged does for
  // an unprivileged user.
  Outcome SaveAsRoot(const std::string& name) const {
    return SaveInChild([&] { Save(name); });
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

TEST_F(SettingsSaveTest, RootSavingIntoAUsersHomeLeavesWhatItMakesToTheFoldersOwners) {
  if (!IsRoot()) GTEST_SKIP() << "files of another owner need root to make";
  // `sudo -E lodwen`: the settings go where the user's own run puts them.
  struct Owner {
    uid_t uid;
    gid_t gid;
  };
  struct Case {
    const char* what;
    std::optional<Owner> config;    // ~/.config, or none yet
    std::optional<Owner> settings;  // an existing lodwen.ini in ~/.config/lodwen
    bool setgid;                    // ~/.config hands its group down by itself
    Owner folders;                  // what every folder made must belong to
    Owner file;
  };
  const Owner user{4242, 4242};
  const Case cases[] = {
      {"no ~/.config yet", std::nullopt, std::nullopt, false, user, user},
      // The group differs from the owner's so that each is seen to come
      // from the folder, not from the other.
      {"~/.config of another owner and group",
       Owner{4243, 4244},
       std::nullopt,
       false,
       {4243, 4244},
       {4243, 4244}},
      {"a setgid ~/.config", Owner{4243, 4244}, std::nullopt, true, {4243, 4244}, {4243, 4244}},
      {"an existing file of its own", std::nullopt, Owner{4245, 4246}, false, user, {4245, 4246}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("home"));
    fs::create_directories(Path("home"));
    ASSERT_EQ(::chown(Path("home").c_str(), user.uid, user.gid), 0);
    std::vector<std::string> made = {"home/.config", "home/.config/lodwen"};
    if (c.config) {
      fs::create_directories(Path("home/.config"));
      ASSERT_EQ(::chown(Path("home/.config").c_str(), c.config->uid, c.config->gid), 0);
      ASSERT_EQ(::chmod(Path("home/.config").c_str(), c.setgid ? 02755 : 0755), 0);
      made.erase(made.begin());
    }
    if (c.settings) {
      fs::create_directories(Path("home/.config/lodwen"));
      ASSERT_EQ(::chown(Path("home/.config").c_str(), user.uid, user.gid), 0);
      ASSERT_EQ(::chown(Path("home/.config/lodwen").c_str(), user.uid, user.gid), 0);
      Write("home/.config/lodwen/lodwen.ini", kOld);
      ASSERT_EQ(
          ::chown(Path("home/.config/lodwen/lodwen.ini").c_str(), c.settings->uid, c.settings->gid),
          0);
      made.clear();
    }
    const std::string path =
        ChooseSettingsPath("/usr/bin/lodwen", false, std::nullopt, Path("home"));
    ASSERT_EQ(path, Path("home/.config/lodwen/lodwen.ini"));

    const Outcome outcome = SaveInChild([&] {
      IniProfileStore profile;
      SaveSettings(path, kSaved, profile, Utf8Texts().cannotWrite);
    });
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    IniProfileStore reread;
    EXPECT_EQ(LoadSettings(path, reread), kSaved);
    for (const std::string& folder : made) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(Stat(folder).st_uid, c.folders.uid);
      EXPECT_EQ(Stat(folder).st_gid, c.folders.gid);
      EXPECT_EQ((Stat(folder).st_mode & S_ISGID) != 0, c.setgid);
    }
    EXPECT_EQ(Stat("home/.config/lodwen/lodwen.ini").st_uid, c.file.uid);
    EXPECT_EQ(Stat("home/.config/lodwen/lodwen.ini").st_gid, c.file.gid);
    EXPECT_EQ(Entries("home/.config/lodwen"), std::set<std::string>{"lodwen.ini"});
  }
}

}  // namespace
}  // namespace lodwen

namespace {

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void KillAtThisStep() {
  if (lodwen::fault == lodwen::Fault::kKilledAtStep && --lodwen::killAtStep == 0) ::raise(SIGKILL);
}

ssize_t FaultyPwrite(ssize_t (*real)(int, const void*, size_t, off_t), int fd, const void* data,
                     size_t size, off_t offset) {
  using lodwen::Fault;
  KillAtThisStep();
  if (offset == 0 && lodwen::fault == Fault::kOverwriteFails) {
    lodwen::fault = Fault::kOverwriteFailing;
    return real(fd, data, std::min<size_t>(size, 8), offset);
  }
  if (lodwen::fault == Fault::kOverwriteFailing) {
    lodwen::fault = Fault::kNone;
    errno = EIO;
    return -1;
  }
  return real(fd, data, size, offset);
}

int FaultyFtruncate(int (*real)(int, off_t), int fd, off_t size) {
  if (lodwen::fault == lodwen::Fault::kKilledAtTruncate) ::raise(SIGKILL);
  KillAtThisStep();
  return real(fd, size);
}

// A process of the calling thread's own user (fork copies the thread's
// identity) that sends SIGKILL to each thread of `program` it may signal.
void SignalProgramAsThisUser() {
  const pid_t helper = ::fork();
  if (helper == 0) {
    lodwen::signalledAs->store(::geteuid());
    const std::string tasks = "/proc/" + std::to_string(lodwen::program) + "/task";
    if (DIR* list = ::opendir(tasks.c_str())) {
      while (const dirent* task = ::readdir(list)) {
        if (task->d_name[0] == '.') continue;
        ::syscall(SYS_tgkill, static_cast<pid_t>(lodwen::program), std::atoi(task->d_name),
                  SIGKILL);
      }
      ::closedir(list);
    }
    ::_exit(0);
  }
  int status = 0;
  if (helper > 0) ::waitpid(helper, &status, 0);
}

int FaultyFsync(int (*real)(int), int fd) {
  KillAtThisStep();
  if (lodwen::fault == lodwen::Fault::kOwnerSignalsProgram && ::geteuid() != 0) {
    lodwen::fault = lodwen::Fault::kNone;
    SignalProgramAsThisUser();
  }
  return real(fd);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return FaultyPwrite(real, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return FaultyPwrite(real, fd, data, size, offset);
}

extern "C" int ftruncate(int fd, off_t size) noexcept {
  static const auto real = Real<int (*)(int, off_t)>("ftruncate");
  return FaultyFtruncate(real, fd, size);
}

extern "C" int ftruncate64(int fd, off_t size) noexcept {
  static const auto real = Real<int (*)(int, off_t)>("ftruncate64");
  return FaultyFtruncate(real, fd, size);
}

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  return FaultyFsync(real, fd);
}

extern "C" mode_t umask(mode_t mask) noexcept {
  static const auto real = Real<mode_t (*)(mode_t)>("umask");
  const mode_t old = real(mask);
  if (lodwen::fault == lodwen::Fault::kWatchUmask && old != mask) lodwen::umaskChanged = true;
  return old;
}

namespace lodwen {
namespace {

// The bytes a save left: the new text, or the old one, whole; a rewrite may
// leave blanks after the new text, which the settings reader skips.
::testing::AssertionResult IsWhole(const std::string& got, const std::string& expected) {
  if (got.substr(0, expected.size()) == expected &&
      got.find_first_not_of(' ', expected.size()) == std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the file holds '" << got << "', not '" << expected << "' (and blanks)";
}

TEST_F(SettingsSaveTest, RootFollowsAnotherUsersLinkOnlyAsFarAsThatUserCould) {
  if (!IsRoot()) GTEST_SKIP() << "files of another owner need root to make";
  // A root-only file, and nobody's own one, linked from a directory of
  // nobody's: the settings directory of a user whose settings root saves.
  fs::create_directories(Path("root-only"));
  fs::permissions(Path("root-only"), fs::perms(0700));
  fs::create_directories(Path("home"));
  ASSERT_EQ(::chown(Path("home").c_str(), kNobody, kNobody), 0);
  // A folder shared by the group staff, its file writable by that group.
  constexpr gid_t kStaff = 4300;
  fs::create_directories(Path("staff"));
  ASSERT_EQ(::chown(Path("staff").c_str(), 0, kStaff), 0);
  ASSERT_EQ(::chmod(Path("staff").c_str(), 02775), 0);
  // A user the system does not list, so in no group at all, staff neither.
  constexpr uid_t kUnlisted = 4242;
  ASSERT_EQ(::getpwuid(kUnlisted), nullptr) << "the machine lists uid " << kUnlisted;
  struct Case {
    const char* what;
    const char* target;  // the file the link names, from home/
    uid_t linkOwner;
    gid_t linkGroup;
    bool asRoot;  // else as nobody
    bool saves;
  };
  const Case cases[] = {
      {"root through nobody's link to a root-only file", "../root-only/lodwen.ini", kNobody,
       kNobody, true, false},
      {"nobody through its link to a root-only file", "../root-only/lodwen.ini", kNobody, kNobody,
       false, false},
      {"root through its own link to a root-only file", "../root-only/lodwen.ini", 0, 0, true,
       true},
      {"root through nobody's link to nobody's file", "own.ini", kNobody, kNobody, true, true},
      // The link has the group staff, as a setgid folder of staff gives it;
      // its owner gains no group by that.
      {"root through an unlisted user's link of group staff to a staff file", "../staff/shared.ini",
       kUnlisted, kStaff, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("root-only/lodwen.ini", kOld);
    Write("home/own.ini", kOld);
    ASSERT_EQ(::chown(Path("home/own.ini").c_str(), kNobody, kNobody), 0);
    Write("staff/shared.ini", kOld);
    ASSERT_EQ(::chown(Path("staff/shared.ini").c_str(), 0, kStaff), 0);
    ASSERT_EQ(::chmod(Path("staff/shared.ini").c_str(), 0664), 0);
    fs::remove(Path("home/lodwen.ini"));
    fs::create_symlink(c.target, Path("home/lodwen.ini"));
    ASSERT_EQ(::lchown(Path("home/lodwen.ini").c_str(), c.linkOwner, c.linkGroup), 0);
    const std::string target = std::string("home/") + c.target;
    const struct stat before = Stat(target);

    const Outcome outcome = c.asRoot ? SaveAsRoot("home/lodwen.ini")
                                     : SaveAsUnprivileged([&] { Save("home/lodwen.ini"); });
    if (c.saves) {
      EXPECT_EQ(outcome.status, 0) << outcome.message;
      EXPECT_EQ(Read(target), kNew);
    } else {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.message, Refusal("home/lodwen.ini"));
      EXPECT_EQ(Read(target), kOld);
      EXPECT_EQ(Stat(target).st_ino, before.st_ino);
    }
    // The file keeps its owner either way, and no temporary file is left.
    EXPECT_EQ(Stat(target).st_uid, before.st_uid);
    EXPECT_EQ(Entries("root-only"), std::set<std::string>{"lodwen.ini"});
    EXPECT_EQ(Entries("home"), (std::set<std::string>{"lodwen.ini", "own.ini"}));
    EXPECT_EQ(Entries("staff"), std::set<std::string>{"shared.ini"});
    EXPECT_EQ(fs::read_symlink(Path("home/lodwen.ini")).string(), c.target);
  }
}

TEST_F(SettingsSaveTest, TheLinksOwnerCannotKillRootsProgramWhileItSavesAsThem) {
  if (!IsRoot()) GTEST_SKIP() << "files of another owner need root to make";
  // While root saves through nobody's link as nobody, nobody tries to kill
  // every thread of root's program. A thread of the program that took
  // nobody's identity could be killed, and the whole program with it; a
  // child process of nobody's own is all nobody may reach.
  fs::create_directories(Path("home"));
  ASSERT_EQ(::chown(Path("home").c_str(), kNobody, kNobody), 0);
  Write("home/own.ini", kOld);
  ASSERT_EQ(::chown(Path("home/own.ini").c_str(), kNobody, kNobody), 0);
  fs::create_symlink("own.ini", Path("home/lodwen.ini"));
  ASSERT_EQ(::lchown(Path("home/lodwen.ini").c_str(), kNobody, kNobody), 0);
  void* shared = ::mmap(nullptr, sizeof(std::atomic<uid_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  signalledAs = new (shared) std::atomic<uid_t>(0);

  const Outcome outcome = SaveInChild([&] {
    program = ::getpid();
    fault = Fault::kOwnerSignalsProgram;
    Save("home/lodwen.ini");
  });
  const uid_t attacker = signalledAs->load();
  ::munmap(shared, sizeof(std::atomic<uid_t>));
  signalledAs = nullptr;
  EXPECT_EQ(attacker, kNobody) << "the save never flushed as nobody";
  EXPECT_NE(outcome.status, -1) << "nobody killed root's program";
  EXPECT_EQ(outcome.status, 0) << outcome.message;
  EXPECT_EQ(Read("home/own.ini"), kNew);
  EXPECT_EQ(Stat("home/own.ini").st_uid, kNobody);
  EXPECT_EQ(Entries("home"), (std::set<std::string>{"lodwen.ini", "own.ini"}));
}

TEST_F(SettingsSaveTest, AFileSwappedInBetweenTheReadAndTheSaveIsLeftAlone) {
  fs::create_directories(Path("cfg"));
  struct Case {
    const char* what;
    std::function<void()> before;  // the place as it is read
    std::function<void()> swap;    // what changes before the save
    const char* changed;           // the file that must stay as the swap made it
  };
  const Case cases[] = {
      {"another file renamed over it", [&] { Write("cfg/lodwen.ini", kOld); },
       [&] {
         Write("cfg/other", "[main]\r\nkey=swapped\r\n");
         fs::rename(Path("cfg/other"), Path("cfg/lodwen.ini"));
       },
       "cfg/lodwen.ini"},
      {"its link pointed elsewhere",
       [&] {
         Write("cfg/a.ini", kOld);
         Write("cfg/b.ini", "[main]\r\nkey=swapped\r\n");
         fs::create_symlink("a.ini", Path("cfg/lodwen.ini"));
       },
       [&] {
         fs::remove(Path("cfg/lodwen.ini"));
         fs::create_symlink("b.ini", Path("cfg/lodwen.ini"));
       },
       "cfg/b.ini"},
      {"a file made where there was none", [] {},
       [&] { Write("cfg/lodwen.ini", "[main]\r\nkey=swapped\r\n"); }, "cfg/lodwen.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("cfg"));
    fs::create_directories(Path("cfg"));
    c.before();
    IniProfileStore profile;
    profile.WriteString(Path("cfg/lodwen.ini"), "main", "key", "new key");
    c.swap();
    const std::set<std::string> entries = Entries("cfg");
    EXPECT_THROW(profile.Flush(Path("cfg/lodwen.ini")), Error);
    EXPECT_EQ(Read(c.changed), "[main]\r\nkey=swapped\r\n");
    EXPECT_EQ(Entries("cfg"), entries);
  }
}

TEST_F(SettingsSaveTest, AHardLinkedFileIsSavedForEveryNameItHas) {
  Write("lodwen.ini", kOld);
  ASSERT_EQ(::link(Path("lodwen.ini").c_str(), Path("backup.ini").c_str()), 0);
  const ino_t before = Stat("lodwen.ini").st_ino;
  Save("lodwen.ini");
  EXPECT_EQ(Read("lodwen.ini"), kNew);
  EXPECT_EQ(Read("backup.ini"), kNew);
  EXPECT_EQ(Stat("lodwen.ini").st_ino, before);
  EXPECT_EQ(Entries(""), (std::set<std::string>{"backup.ini", "lodwen.ini"}));
}

TEST_F(SettingsSaveTest, RootKeepsOutOfAFileAnotherUserHardLinkedIntoTheirDirectory) {
  if (!IsRoot()) GTEST_SKIP() << "files of another owner need root to make";
  fs::create_directories(Path("root-only"));
  fs::permissions(Path("root-only"), fs::perms(0700));
  Write("root-only/secret", kOld);
  ASSERT_EQ(::chmod(Path("root-only/secret").c_str(), 0600), 0);
  fs::create_directories(Path("home"));
  ASSERT_EQ(::chown(Path("home").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::link(Path("root-only/secret").c_str(), Path("home/lodwen.ini").c_str()), 0);

  const Outcome outcome = SaveAsRoot("home/lodwen.ini");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.message, Refusal("home/lodwen.ini"));
  EXPECT_EQ(Read("root-only/secret"), kOld);
  EXPECT_EQ(Stat("root-only/secret").st_nlink, 2u);
}

TEST_F(SettingsSaveTest, AReadOnlyFileIsRefusedAndKept) {
  struct Case {
    mode_t mode;
    bool asRoot;  // else as nobody (this user when not root), the file its own
  };
  const Case cases[] = {{0444, true}, {0400, true}, {0444, false}, {0440, false}};
  for (const Case& c : cases) {
    if (c.asRoot && !IsRoot()) continue;
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.asRoot ? " as root" : ""));
    fs::create_directories(Path("cfg"));
    Write("cfg/lodwen.ini", kOld);
    ASSERT_EQ(::chmod(Path("cfg/lodwen.ini").c_str(), c.mode), 0);
    if (IsRoot() && !c.asRoot) {
      ASSERT_EQ(::chown(Path("cfg").c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chown(Path("cfg/lodwen.ini").c_str(), kNobody, kNobody), 0);
    }
    const ino_t before = Stat("cfg/lodwen.ini").st_ino;
    const Outcome outcome = c.asRoot ? SaveAsRoot("cfg/lodwen.ini")
                                     : SaveAsUnprivileged([&] { Save("cfg/lodwen.ini"); });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, Refusal("cfg/lodwen.ini"));
    EXPECT_EQ(Read("cfg/lodwen.ini"), kOld);
    EXPECT_EQ(Stat("cfg/lodwen.ini").st_ino, before);
    EXPECT_EQ(Stat("cfg/lodwen.ini").st_mode & 07777, c.mode);
    fs::remove_all(Path("cfg"));
  }
}

// A file in a directory the saving user may not write, so that it is
// rewritten in place; nobody's when the tests run as root.
class InPlaceTest : public SettingsSaveTest {
 protected:
  void Prepare(const std::string& old) {
    fs::create_directories(Path("opt"));
    Write("opt/lodwen.ini", old);
    if (IsRoot()) {
      ASSERT_EQ(::chown(Path("opt/lodwen.ini").c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(Path("opt"), fs::perms(0555));
  }
  Outcome SaveWith(Fault with, const SearchSettings& settings = kSaved,
                   rlim_t fileSizeLimit = RLIM_INFINITY, bool ignoreSizeSignal = true) {
    return SaveAsUnprivileged(
        [&] {
          IniProfileStore profile;
          fault = with;
          SaveSettings(Path("opt/lodwen.ini"), settings, profile, Utf8Texts().cannotWrite);
        },
        fileSizeLimit, ignoreSizeSignal);
  }
};

TEST_F(InPlaceTest, TheFileSizeLimitFailsTheRewriteInsteadOfKillingIt) {
  Prepare(kOld);
  // The program itself leaves the signal as it is: the save must guard
  // against it.
  const Outcome outcome =
      SaveWith(Fault::kNone, {.key = std::string(4000, 'k'), .moji = true}, 1024, false);
  EXPECT_EQ(outcome.status, 1) << "the save was killed";
  EXPECT_EQ(outcome.message, Refusal("opt/lodwen.ini"));
  EXPECT_EQ(Read("opt/lodwen.ini"), kOld);
}

TEST_F(InPlaceTest, AFailedOverwritePutsTheOldBytesBack) {
  // The new text longer (its tail written first) and shorter than the old.
  const std::string longer = kOld + "; " + std::string(300, 'x') + "\r\n";
  for (const std::string& old : {kOld, longer}) {
    SCOPED_TRACE(old.size());
    Prepare(old);
    const Outcome outcome = SaveWith(
        Fault::kOverwriteFails, {.key = std::string(old.size() == kOld.size() ? 200 : 1, 'k')});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, Refusal("opt/lodwen.ini"));
    EXPECT_EQ(Read("opt/lodwen.ini"), old);
    fs::permissions(Path("opt"), fs::perms(0755));
  }
}

TEST_F(InPlaceTest, ARewriteKilledBeforeItsTruncateReadsAsTheNewText) {
  // An old file longer than the new one, with keys in its tail that would
  // come back if the old tail were left behind the new text.
  const std::string old = rows::SavedFile({.key = std::string(300, 'o')});
  Prepare(old);
  const Outcome outcome = SaveWith(Fault::kKilledAtTruncate);
  EXPECT_EQ(outcome.status, -1) << "the save was not killed: " << outcome.message;
  EXPECT_TRUE(IsWhole(Read("opt/lodwen.ini"), kFresh));
  IniProfileStore profile;
  EXPECT_EQ(LoadSettings(Path("opt/lodwen.ini"), profile), kSaved);
}

TEST_F(InPlaceTest, ARewriteKilledAtAnyStepLeavesTheOldTextOrTheNewWhole) {
  struct Case {
    const char* what;
    std::string old;
    SearchSettings saved;
  };
  const Case cases[] = {
      // The new text runs past the old end, which must be made room for
      // before any old byte changes.
      {"a longer text", kOld, {.key = std::string(300, 'n'), .line = true}},
      {"a shorter text", kOtherSection + rows::SavedLines({.key = std::string(300, 'o')}), kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string saved = kOtherSection + rows::SavedLines(c.saved);
    IniProfileStore oldProfile;
    Prepare(c.old);
    const SearchSettings oldSettings = LoadSettings(Path("opt/lodwen.ini"), oldProfile);
    // Every step in turn, until a save gets past the last one.
    for (int step = 1;; ++step) {
      SCOPED_TRACE(step);
      ASSERT_LT(step, 20) << "the save never got through";
      fs::permissions(Path("opt"), fs::perms(0755));
      Prepare(c.old);
      killAtStep = step;
      const Outcome outcome = SaveWith(Fault::kKilledAtStep, c.saved);
      const std::string left = Read("opt/lodwen.ini");
      IniProfileStore profile;
      const SearchSettings read = LoadSettings(Path("opt/lodwen.ini"), profile);
      if (outcome.status == 0) {
        EXPECT_EQ(left, saved);
        break;
      }
      EXPECT_EQ(outcome.status, -1) << outcome.message;
      EXPECT_TRUE(IsWhole(left, c.old) || IsWhole(left, saved)) << left;
      EXPECT_TRUE(read == oldSettings || read == c.saved);
      EXPECT_EQ(Entries("opt"), std::set<std::string>{"lodwen.ini"});
    }
  }
}

TEST_F(SettingsSaveTest, ANewFileTakesTheUmaskWhichIsNeverChanged) {
  const mode_t mask = ::umask(027);
  umaskChanged = false;
  fault = Fault::kWatchUmask;
  Save("lodwen.ini");
  fault = Fault::kNone;
  ::umask(mask);
  EXPECT_FALSE(umaskChanged) << "the umask was changed while saving";
  EXPECT_EQ(Read("lodwen.ini"), kFresh);
  EXPECT_EQ(Stat("lodwen.ini").st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace lodwen
