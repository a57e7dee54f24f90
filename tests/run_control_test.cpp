/*
 * Drives MainForm's start-up and its settings button through a fake host and checks the sequence
 * the fake screen logs: clipboard writes, notices, error boxes and the end request. With
 * arguments, FormCreate runs a batch search, puts the report on the clipboard, shows a notice and
 * ends. If that run fails, it shows the error and stays in settings mode, keeping whatever key
 * folding has already happened. RunHandler wraps each handler so that a thrown value becomes a
 * single error box. The file also pins ErrorBoxText's full-stop rule and how ApplicationTitle cuts
 * the executable's name.
 */
#include "app/run_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "host/fake/fake_host.h"
#include "settings_rows.h"

namespace lodwen {
namespace {

using ::testing::ElementsAre;

// Every report begins with these bytes, the same as in report_test.
const std::string kHeader = "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9a";
// The notice logged after a successful batch run.
const std::string kBatchDone =
    "\xe7\xb5\x90\xe6\x9e\x9c\xe3\x82\x92\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x83\xe3\x83\x97\xe3\x83"
    "\x9c\xe3\x83\xbc\xe3\x83\x89\xe3\x81\xab\xe6\xa0\xbc\xe7\xb4\x8d\xe3\x81\x97\xe3\x81\xbe\xe3"
    "\x81\x97\xe3\x81\x9f";
// The notice logged after the settings button saves.
const std::string kSettingsDone = "\xe8\xa8\xad\xe5\xae\x9a\xe5\xae\x8c\xe4\xba\x86";
// Follows the path in a cannot-open error, which kFilePrefix precedes.
const std::string kCannotOpen =
    "\xe3\x81\xaf\xe9\x96\x8b\xe3\x81\x91\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93";
const std::string kFilePrefix = "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab ";
// The whole error text shown when the clipboard is locked.
const std::string kClipboard =
    "\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x83\xe3\x83\x97\xe3\x83\x9c\xe3\x83\xbc\xe3\x83\x89\xe3\x82"
    "\x92\xe9\x96\x8b\xe3\x81\x8f\xe3\x81\x93\xe3\x81\xa8\xe3\x81\x8c\xe3\x81\xa7\xe3\x81\x8d\xe3"
    "\x81\xbe\xe3\x81\x9b\xe3\x82\x93";
// Follows the settings path when saving fails; it begins with a space.
const std::string kCannotWrite =
    " \xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x8d\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82"
    "\x93";

class RunControlTest : public ::testing::Test {
 protected:
  // Every test starts from a saved settings file holding only key abc, which FormCreate loads.
  void SetUp() override {
    world.profile.files[world.start.settingsPath] = IniDocument(rows::SavedFile({.key = "abc"}));
  }
  // Builds a new form over the shared world on each call; the held settings live in the world, so
  // they outlast any form.
  MainForm Form() { return MainForm(world.host(), world.held); }
  fake::World world;
};

TEST_F(RunControlTest, BatchRunPutsTheReportOnTheClipboardThenConfirmsThenEnds) {
  world.files.Add("C:\\d\\a.txt", "xABCx\r\n");
  world.start.arguments = {"C:\\d\\a.txt"};
  Form().FormCreate();
  EXPECT_THAT(world.screen.log, ElementsAre("clipboard:" + kHeader + "abc\r\na.txt\t1\txABCx\r\n",
                                            "notice:" + kBatchDone, "end"));
  // The batch run leaves the held key folded, just as BuildReport does.
  EXPECT_EQ(world.held.settings.key, "ABC");
}

TEST_F(RunControlTest, ASecondFileThatCannotBeOpenedLeavesSettingsModeWithTheFoldedKey) {
  world.files.Add("C:\\d\\a.txt", "abc\r\n");
  world.files.Add("C:\\d\\b.txt", "abc\r\n");
  world.files.unreadable.insert("C:\\d\\b.txt");
  world.start.arguments = {"C:\\d\\a.txt", "C:\\d\\b.txt"};
  Form().FormCreate();
  EXPECT_THAT(world.screen.log,
              ElementsAre("error:" + kFilePrefix + "C:\\d\\b.txt " + kCannotOpen + "."));
  // A failed run writes nothing to the clipboard, and no end is logged, so the window stays open.
  EXPECT_EQ(world.screen.clipboard, "(before)");
  EXPECT_EQ(world.held.settings, (SearchSettings{.key = "ABC"}));
}

// Loading writes nothing: the profile's write log stays empty.
TEST_F(RunControlTest, NoArgumentsLoadsTheSettingsAndTouchesNothing) {
  Form().FormCreate();
  EXPECT_TRUE(world.screen.log.empty());
  EXPECT_EQ(world.screen.clipboard, "(before)");
  EXPECT_EQ(world.held.settings, (SearchSettings{.key = "abc"}));
  EXPECT_TRUE(world.profile.log.empty());
}

TEST_F(RunControlTest, AClipboardThatCannotBeOpenedShowsItsErrorAndNoNotice) {
  world.files.Add("C:\\d\\a.txt", "abc\r\n");
  world.start.arguments = {"C:\\d\\a.txt"};
  world.screen.clipboardLocked = true;
  Form().FormCreate();
  // The clipboard error takes the place of the notice, and no end follows.
  EXPECT_THAT(world.screen.log, ElementsAre("error:" + kClipboard + "."));
  EXPECT_EQ(world.screen.clipboard, "(before)");
}

TEST_F(RunControlTest, TheSettingsButtonConfirmsSavesTheControlsAndEnds) {
  MainForm form = Form();
  form.FormCreate();
  world.held.settings = {.key = "new key", .moji = true, .line = true};
  // The click runs inside RunHandler, as the window loop would run it; the notice comes before the
  // end, and the saved file matches the settings that were set.
  RunHandler(world.screen, world.texts, [&] { form.Button1Click(); });
  EXPECT_THAT(world.screen.log, ElementsAre("notice:" + kSettingsDone, "end"));
  EXPECT_EQ(world.profile.files[world.start.settingsPath].bytes(),
            rows::SavedFile({.key = "new key", .moji = true, .line = true}));
}

TEST_F(RunControlTest, AFailedSaveIsShownAfterTheNoticeAndTheProgramGoesOn) {
  MainForm form = Form();
  form.FormCreate();
  // The fake fails on writing moji, after key was already written, so its log holds key=abc alone.
  world.profile.failAtKey = "moji";
  RunHandler(world.screen, world.texts, [&] { form.Button1Click(); });
  EXPECT_THAT(world.screen.log,
              ElementsAre("notice:" + kSettingsDone,
                          "error:" + world.start.settingsPath + kCannotWrite + "."));
  EXPECT_THAT(world.profile.log, ElementsAre("key=abc"));
}

TEST_F(RunControlTest, AFailedBatchRunSavesTheFoldedKeyWhenTheButtonIsPressed) {
  world.files.Add("C:\\d\\a.txt", "abc\r\n");
  // gone.txt is missing, so the batch fails after a.txt has folded the key; the button then saves
  // that folded key.
  world.start.arguments = {"C:\\d\\a.txt", "C:\\d\\gone.txt"};
  MainForm form = Form();
  form.FormCreate();
  RunHandler(world.screen, world.texts, [&] { form.Button1Click(); });
  EXPECT_EQ(world.profile.files[world.start.settingsPath].bytes(), rows::SavedFile({.key = "ABC"}));
}

// What a library throws reaches the user in the program's own words, with
// the full stop every error box gets; the loop goes on either way.
TEST(RunHandler, ShowsTheProgramsOwnTextForErrorsThatAreNotItsOwn) {
  struct Case {
    std::string name;
    std::function<void()> handler;
    std::string shown;
  };
  // An Error shows its own message, bad_alloc shows the program's out-of-memory text, and any
  // other thrown value shows one shared text, never the library's what().
  const Case cases[] = {
      {"the program's error", [] { throw Error("own message"); }, "own message."},
      {"out of memory", [] { throw std::bad_alloc(); },
       "\xe3\x83\xa1\xe3\x83\xa2\xe3\x83\xaa\xe3\x81\x8c\xe4\xb8\x8d\xe8\xb6\xb3"
       "\xe3\x81\x97\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99."},
      {"a library's error", [] { throw std::length_error("basic_string::_M_create"); },
       "\xe4\xba\x88\xe6\x9c\x9f\xe3\x81\x97\xe3\x81\xaa\xe3\x81\x84\xe3\x82\xa8"
       "\xe3\x83\xa9\xe3\x83\xbc\xe3\x81\x8c\xe7\x99\xba\xe7\x94\x9f\xe3\x81\x97"
       "\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f."},
      {"not an exception class", [] { throw 42; },
       "\xe4\xba\x88\xe6\x9c\x9f\xe3\x81\x97\xe3\x81\xaa\xe3\x81\x84\xe3\x82\xa8"
       "\xe3\x83\xa9\xe3\x83\xbc\xe3\x81\x8c\xe7\x99\xba\xe7\x94\x9f\xe3\x81\x97"
       "\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f."},
  };
  for (const Case& c : cases) {
    fake::World world;
    RunHandler(world.screen, world.texts, c.handler);
    EXPECT_THAT(world.screen.log, ElementsAre("error:" + c.shown)) << c.name;
  }
  // In the Windows program's encoding too.
  fake::World cp932(Cp932Texts());
  // The out-of-memory text comes from whichever Texts the world was built with, here the code page
  // 932 set.
  RunHandler(cp932.screen, cp932.texts, [] { throw std::bad_alloc(); });
  EXPECT_THAT(cp932.screen.log,
              ElementsAre("error:" + std::string(Cp932Texts().outOfMemory) + "."));
}

// A file system that runs out of memory opening a file, as a report too big
// for memory does partway through a batch run.
class ExhaustedFiles final : public FileSystem {
 public:
  // Lookup and load path pass through to the wrapped fake, so the run gets as far as opening, and
  // only Open throws.
  explicit ExhaustedFiles(FileSystem& inner) : inner_(inner) {}
  Bytes LookupEntryName(const Bytes& argument) override { return inner_.LookupEntryName(argument); }
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override {
    return inner_.LoadPath(argument, entryName);
  }
  std::unique_ptr<FileReader> Open(const Bytes&) override { throw std::bad_alloc(); }

 private:
  FileSystem& inner_;
};

// A bad_alloc escaping the batch run is shown as an error box rather than ending the program, and
// the clipboard keeps its prior contents.
TEST_F(RunControlTest, RunningOutOfMemoryInABatchRunSaysSoAndLeavesSettingsMode) {
  world.files.Add("C:\\d\\a.txt", "abc\r\n");
  world.start.arguments = {"C:\\d\\a.txt"};
  ExhaustedFiles files(world.files);
  const Host host{world.start, files, world.profile, world.screen, world.texts};
  MainForm(host, world.held).FormCreate();
  EXPECT_THAT(world.screen.log, ElementsAre("error:" + std::string(world.texts.outOfMemory) + "."));
  EXPECT_EQ(world.screen.clipboard, "(before)");
}

// The last byte is compared as unsigned against '.': '-' (0x2D) and a space get no stop, while '/'
// (0x2F) and high bytes such as 0x93 or 0xF1 get one. An empty text stays empty.
TEST(ErrorBoxText, AppendsAFullStopUnlessTheLastByteSortsAtOrBeforeIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"abc-", "abc-"},
      {"abc/", "abc/."},
      {"a ", "a "},
      {"\xe3\x82\x93", "\xe3\x82\x93."},
      {"\x82\xf1", "\x82\xf1."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ErrorBoxText(in), out) << in;
}

// The name after the last backslash, slash or colon is cut at its first dot, so a dot in a folder
// is ignored, and every letter after the first is lowered. A lead byte marks a two-byte character
// whose second byte is left as it is, so \x83\x41 stays while the X after it becomes x.
TEST(ApplicationTitle, IsTheExecutablesNameCutAtTheFirstDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\bin\\TOOL.EXE", "Tool"},
      {"C:\\bin\\lodwen.exe", "lodwen"},  // the first character is kept as it is
      {"C:\\bin\\LODWEN.backup.EXE", "Lodwen"},
      {"C:\\a.b\\TOOL", "Tool"},
      {"/usr/bin/Lodwen", "Lodwen"},
      {"D:My.Tool.exe", "My"},
      {"C:\\bin\\.EXE", ""},
      {"C:\\bin\\\x83\x41\x83\x41X.exe", "\x83\x41\x83\x41x"},  // second bytes are not letters
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path, IsCp932LeadByte), title);
}

}  // namespace
}  // namespace lodwen
