// lodwen-save-probe: saves the settings into one settings file through
// the POSIX profile store, exactly as the settings button does, so that the
// fault tests can watch a save fail on a full, read-only or broken disk.
//   lodwen-save-probe SETTINGS_FILE KEY [FLAG...], FLAG a flag's name (moji, ...)
// Prints the error box's text and exits 1 when the save fails.
#include <cstdio>
#include <string_view>

#include "app/run_control.h"
#include "host/posix/ini_profile.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: lodwen-save-probe SETTINGS_FILE KEY [moji] [line] [cmt]\n", stderr);
    return 2;
  }
  lodwen::SearchSettings settings;
  settings.key = argv[2];
  for (int i = 3; i < argc; ++i) {
    for (const lodwen::FlagSetting& flag : lodwen::kFlagSettings) {
      settings.*flag.member |= flag.name == std::string_view(argv[i]);
    }
  }
  lodwen::IniProfileStore profile;
  try {
    lodwen::SaveSettings(argv[1], settings, profile, lodwen::Utf8Texts().cannotWrite);
  } catch (const lodwen::Error& error) {
    std::fprintf(stderr, "%s\n", lodwen::ErrorBoxText(error.what()).c_str());
    return 1;
  }
  return 0;
}
