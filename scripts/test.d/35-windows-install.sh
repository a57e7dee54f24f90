#!/usr/bin/env bash
# End-to-end tests of what Windows users get: the release artifacts that
# `cmake --build --preset windows --target package` makes (the portable ZIP
# and the installer), and the installer itself, run silently in a fresh
# Japanese Wine prefix (code page 932) on an Xvfb display: the files, the
# Start-menu and "Send to" shortcuts and where they point, the uninstaller's
# registration; the installed program used as a user would (settings from
# the Start-menu shortcut, a batch run through the "Send to" target);
# installing again over it; the silent uninstall, after which nothing of
# the installer's is left; and the install, its shortcuts and lodwen.ini for
# a user whose profile folder code page 932 cannot name. Explorer's verb is
# registered for the user alone, as Lodwen.exe /register registers it, and
# goes with the uninstall. Windows and the clipboard are read through the probe (tests/win32), shortcuts through
# IShellLink, the registry with reg.
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
# shellcheck source=scripts/wine.sh
source "$LODWEN_ROOT/scripts/wine.sh"
harness_begin 35-windows-install lodwen-wininst

need_packages cmake ninja-build g++-mingw-w64-x86-64 wine64 nsis unzip libxrender1 libxrandr2 \
  libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 xvfb icoutils python3 ||
  die "packages installed"
need_japanese_locale || die "the ja_JP.UTF-8 locale is generated"

BUILD=$LODWEN_ROOT/build/windows
# No menu entries on the Linux desktop for the shortcuts the installer makes.
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Wine's own server ends with the prefix, and the programs it runs with it.
# shellcheck disable=SC2317 # run through on_cleanup
install_cleanup() {
  [ -d "$WINEPREFIX" ] && timeout 20 "$WINESERVER" -k 2>/dev/null
}
on_cleanup install_cleanup

# The Unix path of a Windows path in the prefix.
unixpath() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# A variable of the user's environment as Windows programs see it.
winenv() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
# run_cmdline CMDLINE: starts a program with exactly this command line
# through the probe; its exit code lands in $RUN_OUT.
runs=0
run_cmdline() {
  RUN_OUT=$WORK/run.$((++runs)).out
  probe_bg run 90000 "$(hex "$1")" >"$RUN_OUT"
}
exit_code() {
  wait_for 30 grep -qs '^exit=' "$RUN_OUT" || { echo "none"; return; }
  tr -d '\r' <"$RUN_OUT" | sed -n 's/^exit=//p'
}
# A shortcut's fields (target, args, folder, icon), decoded, one a line.
shortcut() {
  probe shortcut "$1" | while IFS='=' read -r name value; do
    printf '%s=%s\n' "$name" "$(printf '%s' "${value%,*}" | unhex | iconv -f CP932 -t UTF-8)"
  done
}
# Runs an installer or uninstaller silently; its exit code is the function's.
silently() { wine "$@" /S; }

VERSION=$(lodwen_version)
PUBLISHER=$(sed -n 's/^set(LODWEN_PUBLISHER "\(.*\)")$/\1/p' "$LODWEN_ROOT/CMakeLists.txt")
SETUP=$BUILD/lodwen-$VERSION-setup.exe
ZIP=$BUILD/lodwen-$VERSION-win64.zip
UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lodwen'
TITLE=Lodwen
CAPTION=ロドウェン

section "0. the release artifacts, from one command"
rm -f "$SETUP" "$ZIP"
(cd "$LODWEN_ROOT" && cmake --preset windows >/dev/null &&
  cmake --build --preset windows --target package) >"$WORK/package.log" 2>&1 ||
  die "cmake --build --preset windows --target package" "$(tail -30 "$WORK/package.log")"

# A fresh prefix (the first start takes a minute on a slow machine), for
# the probe to read the artifacts with and the installer to run in.
start_xvfb 1024x768x24 || die "Xvfb starts"
boot_wine_prefix
# The clipboard keeper (see 30-windows.sh): Wine's clipboard lives as long
# as a Wine process of the prefix does.
PROBE_DEADLINE=3600 probe_bg idle >"$WORK/idle.out"
wait_for 60 held "$WORK/idle.out" || die "the clipboard keeper starts"
check "version $VERSION from the file VERSION names both files" \
  "$([ -f "$SETUP" ] && [ -f "$ZIP" ] && echo yes)" "yes"

top=lodwen-$VERSION-win64
check "the ZIP holds the programs and notes in one folder" "$(unzip -Z1 "$ZIP" | LC_ALL=C sort | tr '\n' ' ')" \
  "$top/LICENSE.txt $top/Lodwen.exe $top/README.txt $top/lodwen-report.exe "
mkdir -p "$WORK/zip"
unzip -q "$ZIP" -d "$WORK/zip" || fail "the ZIP unpacks"
check_file "README.txt is the users' notes, with the version and CR LF line ends" \
  "$WORK/zip/$top/README.txt" \
  <(sed "s/@PROJECT_VERSION@/$VERSION/; s/\$/\r/" "$LODWEN_ROOT/packaging/windows/README.txt")
check_file "LICENSE.txt is the licence" "$WORK/zip/$top/LICENSE.txt" "$LODWEN_ROOT/LICENSE"
for exe in Lodwen.exe lodwen-report.exe; do
  check "$exe in the ZIP: 64-bit, without debugging sections" \
    "$(x86_64-w64-mingw32-objdump -fh "$WORK/zip/$top/$exe" | grep -cE 'file format pei-x86-64|\.debug')" "1"
done
check "Lodwen.exe in the ZIP: its version resource" \
  "$(probe resources "$(winpath "$WORK/zip/$top/Lodwen.exe")" | sed -n 's/^\(product\|version\)=//p' | tr '\n' ' ')" \
  "Lodwen $VERSION "
check "the installer: 64-bit, its version resource" \
  "$(x86_64-w64-mingw32-objdump -f "$SETUP" | grep -c 'file format pei-x86-64') $(probe resources "$(winpath "$SETUP")" | sed -n 's/^\(product\|version\)=//p' | tr '\n' ' ')" \
  "1 Lodwen $VERSION "

# --- the icon the program, the installer and the shortcuts show -------------------
# Read with icoutils from the files as shipped: every image of the icon
# group, its size, colour depth and whether it is stored as PNG.
icon_images() {
  python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
count = struct.unpack_from("<H", data, 4)[0]
for i in range(count):
    w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    kind = "png" if data[offset:offset + 4] == b"\x89PNG" else "bmp"
    print(f"{w or 256}x{h or 256}/{bits}/{kind}")' | tr '\n' ' '
}
ICON_SIZES="16x16/32/bmp 20x20/32/bmp 24x24/32/bmp 32x32/32/bmp 32x32/8/bmp 40x40/32/bmp \
48x48/32/bmp 64x64/32/bmp 256x256/32/png "
check "Lodwen.exe in the ZIP: icon MAINICON at 16 to 256 px, 256 as PNG" \
  "$(wrestool -x --type=group_icon --name=MAINICON "$WORK/zip/$top/Lodwen.exe" | icon_images)" \
  "$ICON_SIZES"
check "the installer shows the same icon" \
  "$(wrestool -x --type=group_icon "$SETUP" | icon_images)" "$ICON_SIZES"

section "1. a silent install into a fresh prefix"

LOCALAPPDATA=$(winenv LOCALAPPDATA)
APPDATA=$(winenv APPDATA)
INSTDIR="$LOCALAPPDATA\\Programs\\Lodwen"
STARTMENU_LNK="$APPDATA\\Microsoft\\Windows\\Start Menu\\Programs\\Lodwen.lnk"
SENDTO_LNK="$APPDATA\\Microsoft\\Windows\\SendTo\\Lodwen.lnk"
INSTDIR_U=$(unixpath "$INSTDIR")
[ -n "$LOCALAPPDATA" ] && [ -n "$APPDATA" ] && [ -n "$INSTDIR_U" ] ||
  die "the prefix's user folders" "LOCALAPPDATA=$LOCALAPPDATA APPDATA=$APPDATA"

silently "$SETUP"
check "the installer exits 0" "$?" "0"
check "into %LOCALAPPDATA%\\Programs\\Lodwen: the programs, notes and uninstaller" \
  "$(LC_ALL=C ls -A "$INSTDIR_U" 2>/dev/null | tr '\n' ' ')" \
  "LICENSE.txt Lodwen.exe README.txt lodwen-report.exe uninstall.exe "
for file in Lodwen.exe lodwen-report.exe README.txt LICENSE.txt; do
  check_file "installed $file is the ZIP's" "$INSTDIR_U/$file" "$WORK/zip/$top/$file"
done

expected_link="target=$INSTDIR\\Lodwen.exe
args=
folder=$INSTDIR
icon=$INSTDIR\\Lodwen.exe"
check "Start-menu shortcut Lodwen: the program without files (its settings window)" \
  "$(shortcut "$STARTMENU_LNK")" "$expected_link"
check "\"Send to\" shortcut Lodwen: the program, to which Explorer adds the files" \
  "$(shortcut "$SENDTO_LNK")" "$expected_link"

size=$(reg_values "$UNINSTALL_KEY" | sed -n 's/^EstimatedSize REG_DWORD //p')
check "the uninstaller registered for the user" "$(reg_values "$UNINSTALL_KEY")" \
  "$(LC_ALL=C sort <<EOF
DisplayIcon REG_SZ $INSTDIR\\Lodwen.exe
DisplayName REG_SZ Lodwen
DisplayVersion REG_SZ $VERSION
EstimatedSize REG_DWORD $size
InstallLocation REG_SZ $INSTDIR
NoModify REG_DWORD 0x1
NoRepair REG_DWORD 0x1
Publisher REG_SZ $PUBLISHER
QuietUninstallString REG_SZ "$INSTDIR\\uninstall.exe" /S
UninstallString REG_SZ "$INSTDIR\\uninstall.exe"
EOF
)"

# Explorer's verb for the user alone: the keys and values that
# "Lodwen.exe /register" writes, under HKEY_CURRENT_USER\Software\Classes.
# verb_keys ROOT: the verb's and its class's values there, key by key.
verb_keys() {
  local key
  for key in "*\\shell\\$VERB_NAME" "*\\shell\\$VERB_NAME\\DropTarget" "CLSID\\$VERB_CLASS" \
    "CLSID\\$VERB_CLASS\\LocalServer32"; do
    echo "[$key]"
    reg_values "$1\\Software\\Classes\\$key"
  done
}
check "Explorer's verb registered for the user" "$(verb_keys HKCU)" "[*\\shell\\$VERB_NAME]
Icon REG_SZ $INSTDIR\\Lodwen.exe,0
MUIVerb REG_SZ Lodwen で検索
MultiSelectModel REG_SZ Player
[*\\shell\\$VERB_NAME\\DropTarget]
CLSID REG_SZ $VERB_CLASS
[CLSID\\$VERB_CLASS]
(既定) REG_SZ Lodwen
[CLSID\\$VERB_CLASS\\LocalServer32]
(既定) REG_SZ \"$INSTDIR\\Lodwen.exe\""
# Nothing machine-wide: no key or value of the whole HKEY_LOCAL_MACHINE
# names Lodwen or the verb's class.
wine regedit /E "$(winpath "$WORK/hklm.reg")" HKEY_LOCAL_MACHINE >/dev/null 2>&1
check "nothing of Lodwen's in HKEY_LOCAL_MACHINE" \
  "$([ -s "$WORK/hklm.reg" ] && iconv -f UTF-16 -t UTF-8 "$WORK/hklm.reg" | grep -ciF -e lodwen -e "$VERB_CLASS")" "0"
# The installer's registration is the program's own: "/register" from the
# installed copy writes the very same.
verb_keys HKCU >"$WORK/verb.installed"
run_cmdline "\"$INSTDIR\\Lodwen.exe\" /register"
if box=$(find_window "$TITLE"); then
  press_ok "$box"
else
  fail "the installed Lodwen.exe /register shows its notice" "no window captioned $TITLE"
fi
check "the installed Lodwen.exe /register exits 0" "$(exit_code)" "0"
check "the installer registers the verb as Lodwen.exe /register does" "$(verb_keys HKCU)" \
  "$(cat "$WORK/verb.installed")"

section "2. settings from the Start-menu shortcut, saved beside the installed program"
START_TARGET=$(shortcut "$STARTMENU_LNK" | sed -n 's/^target=//p')
run_cmdline "\"$START_TARGET\""
if main=$(find_window "$CAPTION"); then
  probe settext "$main" 101 "$(hex テスト)" >/dev/null
  probe click "$main" 104 >/dev/null # chkCMT
  probe click "$main" 105 >/dev/null # Button1
  if box=$(find_window "$TITLE"); then
    check "the notice is captioned Lodwen (the installed file's name)" "$(box_text "$box")" "$(hex 設定完了)"
    press_ok "$box"
  else
    fail "the notice is captioned Lodwen (the installed file's name)" "no window captioned $TITLE"
  fi
else
  fail "the Start-menu target opens the settings window" "no window captioned $CAPTION"
fi
check "settings mode exits 0" "$(exit_code)" "0"
check "lodwen.ini written in the install folder" "$(hexof <"$INSTDIR_U/lodwen.ini" 2>/dev/null)" \
  "$(printf '[main]\r\nkey=テスト\r\nmoji=0\r\nline=0\r\ncmt=1\r\n' | sjis | hexof)"

section "3. a batch run through the \"Send to\" target"
mkdir -p "$WORK/data"
printf 'テスト one\r\n'"'"'テスト comment\r\nnothing\r\n  テスト two\r\n' | sjis >"$WORK/data/memo.txt"
SENDTO_TARGET=$(shortcut "$SENDTO_LNK" | sed -n 's/^target=//p')
# As Explorer starts it: the target's path and the selected file, each in
# double quotes.
run_cmdline "\"$SENDTO_TARGET\" \"$(winpath "$WORK/data/memo.txt")\""
if box=$(find_window "$TITLE"); then
  check "the notice after the batch run" "$(box_text "$box")" "$(hex 結果をクリップボードに格納しました)"
  press_ok "$box"
else
  fail "the notice after the batch run" "no window captioned $TITLE"
fi
check "the batch run exits 0" "$(exit_code)" "0"
check "the report is on the clipboard" "$(probe_raw clip | hexof)" \
  "$(printf '検索：テスト\r\nmemo.txt\t1\tテスト one\r\nmemo.txt\t4\tテスト two\r\n' | sjis | hexof)"

section "4. installing again over the installed copy"
cp "$INSTDIR_U/lodwen.ini" "$WORK/ini.before"
silently "$SETUP"
check "the second install exits 0" "$?" "0"
check_file "the user's lodwen.ini is kept as it was" "$INSTDIR_U/lodwen.ini" "$WORK/ini.before"
check "the files are there once" "$(LC_ALL=C ls -A "$INSTDIR_U" 2>/dev/null | tr '\n' ' ')" \
  "LICENSE.txt Lodwen.exe README.txt lodwen-report.exe lodwen.ini uninstall.exe "
check "the shortcuts are there" "$(shortcut "$SENDTO_LNK" | head -1) $(shortcut "$STARTMENU_LNK" | head -1)" \
  "target=$INSTDIR\\Lodwen.exe target=$INSTDIR\\Lodwen.exe"
check "the uninstaller is registered once, at the same place" \
  "$(reg_values "$UNINSTALL_KEY" | grep -c '^UninstallString ') $(reg_values "$UNINSTALL_KEY" | sed -n 's/^InstallLocation REG_SZ //p')" \
  "1 $INSTDIR"

section "5. the silent uninstall"
# What Windows runs for the user: the registered command, with /S.
uninstaller=$(reg_values "$UNINSTALL_KEY" | sed -n 's/^UninstallString REG_SZ "\(.*\)"$/\1/p')
check "the registered uninstaller is the one in the install folder" "$uninstaller" "$INSTDIR\\uninstall.exe"
silently "$uninstaller"
check "the uninstaller exits 0" "$?" "0"
# It goes on from a copy of itself in the temporary folder, so that it can
# remove its own file: wait until it is done.
# shellcheck disable=SC2317 # run through wait_for
uninstalled() { [ ! -e "$INSTDIR_U" ] && ! wine reg query "$UNINSTALL_KEY" >/dev/null 2>&1; }
wait_for 60 uninstalled
check "the install folder is gone, lodwen.ini with it" "$([ -e "$INSTDIR_U" ] && echo there || echo gone)" "gone"
check "the registry key is gone" "$(wine reg query "$UNINSTALL_KEY" >/dev/null 2>&1 && echo there || echo gone)" "gone"
for link in "$STARTMENU_LNK" "$SENDTO_LNK"; do
  check "shortcut gone: $link" "$([ -e "$(unixpath "$link")" ] && echo there || echo gone)" "gone"
done
check "the verb and its class are gone" \
  "$(verb_keys HKCU | grep -vc '^\[')" "0"
check "nothing named Lodwen left in the user's folders" \
  "$(find "$WINEPREFIX/drive_c/users" -iname '*lodwen*' 2>/dev/null)" ""
# The uninstaller runs from a copy of itself in the temporary folder, which
# cannot delete itself while it runs: it leaves it to the next start of
# Windows (PendingFileRenameOperations), which Wine plays with wineboot -r.
# The folder it was in is deleted before the copy, so it stays, empty, as
# with every NSIS uninstaller.
TEMP_U=$(unixpath "$(winenv TEMP)")
wine wineboot -r >/dev/null 2>&1
check "after the next start, no file of the uninstaller's in the temporary folder" \
  "$(find "$TEMP_U" -path '*nsu*' -type f 2>/dev/null)" ""
# The whole user hive, exported: no key or value names Lodwen any more.
wine regedit /E "$(winpath "$WORK/hkcu.reg")" HKEY_CURRENT_USER >/dev/null 2>&1
check "nothing of Lodwen's left in HKEY_CURRENT_USER" \
  "$([ -s "$WORK/hkcu.reg" ] && iconv -f UTF-16 -t UTF-8 "$WORK/hkcu.reg" | grep -ci 'lodwen')" "0"


section "6. installed in a profile folder named outside code page 932, through its shortcuts"
# A user whose name code page 932 cannot spell: Wine names the profile
# folder after $USER, so a second prefix booted as José한 puts the install
# folder, the shortcuts and lodwen.ini under C:\users\José한. Everything
# here goes through UTF-16: Unix paths into drive_c, the shortcuts read by
# IShellLinkW, the programs started by CreateProcessW.
timeout 20 "$WINESERVER" -k 2>/dev/null
export WINEPREFIX=$WORK/prefix-profile USER='José한'
boot_wine_prefix
PROBE_DEADLINE=1200 probe_bg idle >"$WORK/idle-profile.out"
wait_for 60 held "$WORK/idle-profile.out" || die "the clipboard keeper starts in the second prefix"

# The UTF-16LE bytes of a UTF-8 text, as hexadecimal.
uhex() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | hexof; }
# run_wide CMDLINE: run_cmdline with the command line as UTF-16.
run_wide() {
  RUN_OUT=$WORK/run.$((++runs)).out
  probe_bg runw 90000 "$(uhex "$1")" >"$RUN_OUT"
}
# A shortcut's fields as shortcut gives them, read through IShellLinkW.
wshortcut() {
  probe wshortcut "$(uhex "$1")" | while IFS='=' read -r name value; do
    printf '%s=%s\n' "$name" "$(printf '%s' "${value%,*}" | unhex | iconv -f UTF-16LE -t UTF-8)"
  done
}

PROFILE='C:\users\José한'
PROFILE_U="$WINEPREFIX/drive_c/users/José한"
[ -d "$PROFILE_U" ] || die "Wine made the profile folder C:\\users\\José한" "$(ls "$WINEPREFIX/drive_c/users")"
P_INSTDIR="$PROFILE\\AppData\\Local\\Programs\\Lodwen"
P_INSTDIR_U="$PROFILE_U/AppData/Local/Programs/Lodwen"
P_ROAMING="$PROFILE\\AppData\\Roaming\\Microsoft\\Windows"

silently "$SETUP"
check "the installer exits 0 for the user José한" "$?" "0"
check "installed into C:\\users\\José한\\AppData\\Local\\Programs\\Lodwen" \
  "$(LC_ALL=C ls -A "$P_INSTDIR_U" 2>/dev/null | tr '\n' ' ')" \
  "LICENSE.txt Lodwen.exe README.txt lodwen-report.exe uninstall.exe "
profile_link="target=$P_INSTDIR\\Lodwen.exe
args=
folder=$P_INSTDIR
icon=$P_INSTDIR\\Lodwen.exe"
P_STARTMENU_LNK="$P_ROAMING\\Start Menu\\Programs\\Lodwen.lnk"
P_SENDTO_LNK="$P_ROAMING\\SendTo\\Lodwen.lnk"
check "José한's Start-menu shortcut: the installed program, by its exact path" \
  "$(wshortcut "$P_STARTMENU_LNK")" "$profile_link"
check "José한's \"Send to\" shortcut: the installed program, by its exact path" \
  "$(wshortcut "$P_SENDTO_LNK")" "$profile_link"

# The user's own settings, there before the program runs: comment lines
# skipped, and a section of someone else's that a save must keep.
printf '[main]\r\nkey=テスト\r\nmoji=0\r\nline=0\r\ncmt=1\r\n[other]\r\nnote=残す\r\n' | sjis \
  >"$P_INSTDIR_U/lodwen.ini"
# A folder of its own (Documents may be a link to the Unix home).
mkdir -p "$PROFILE_U/files"
printf 'テスト one\r\n'"'"'テスト comment\r\nnothing\r\n  テスト two\r\n' | sjis >"$PROFILE_U/files/memo.txt"
SENDTO_TARGET=$(wshortcut "$P_SENDTO_LNK" | sed -n 's/^target=//p')
run_wide "\"$SENDTO_TARGET\" \"$PROFILE\\files\\memo.txt\""
if box=$(find_window "$TITLE"); then
  check "José한's batch run through \"Send to\": the notice" "$(box_text "$box")" \
    "$(hex 結果をクリップボードに格納しました)"
  press_ok "$box"
else
  fail "José한's batch run through \"Send to\": the notice" "no window captioned $TITLE"
fi
check "José한's batch run exits 0" "$(exit_code)" "0"
report='検索：テスト\r\nmemo.txt\t1\tテスト one\r\nmemo.txt\t4\tテスト two\r\n'
check "José한's batch run: CF_TEXT is the report with the key from lodwen.ini" \
  "$(probe_raw clip | hexof)" "$(printf '%b' "$report" | sjis | hexof)"
check "José한's batch run: CF_UNICODETEXT is the same report" \
  "$(probe_raw uclip | hexof)" "$(printf '%b' "$report" | iconv -f UTF-8 -t UTF-16LE | hexof)"

START_TARGET=$(wshortcut "$P_STARTMENU_LNK" | sed -n 's/^target=//p')
run_wide "\"$START_TARGET\""
if main=$(find_window "$CAPTION"); then
  check "José한's settings window shows the key from lodwen.ini" \
    "$(probe wtext "$main" 101)" "$(uhex テスト)"
  probe settext "$main" 101 "$(hex 検索語)" >/dev/null
  probe click "$main" 105 >/dev/null # Button1
  if box=$(find_window "$TITLE"); then
    check "José한's settings saved: the notice" "$(box_text "$box")" "$(hex 設定完了)"
    press_ok "$box"
  else
    fail "José한's settings saved: the notice" "no window captioned $TITLE"
  fi
else
  fail "José한's Start-menu target opens the settings window" "no window captioned $CAPTION"
fi
check "José한's settings mode exits 0" "$(exit_code)" "0"
check "José한's lodwen.ini saved byte-exact, the other section kept" \
  "$(hexof <"$P_INSTDIR_U/lodwen.ini" 2>/dev/null)" \
  "$(printf '[main]\r\nkey=検索語\r\nmoji=0\r\nline=0\r\ncmt=1\r\n[other]\r\nnote=残す\r\n' | sjis | hexof)"
check "José한's install folder holds no file left from the save" \
  "$(LC_ALL=C ls -A "$P_INSTDIR_U" 2>/dev/null | tr '\n' ' ')" \
  "LICENSE.txt Lodwen.exe README.txt lodwen-report.exe lodwen.ini uninstall.exe "

finish
