#!/usr/bin/env bash
# End-to-end tests of the Windows programs: the real lodwen.exe and
# lodwen-report.exe, cross-built with MinGW-w64, run under Wine in a fresh
# Japanese prefix (code page 932) on an Xvfb display. What a user would see
# and get is read through the Win32 API by our probe (tests/win32), never
# from the program's internals; expected bytes are made here with iconv.
#
# LODWEN_SCREENSHOTS=DIR also saves pictures of the settings window (at 96
# and at 144 DPI), the notice and the progress window there (needs
# ImageMagick).
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
# shellcheck source=scripts/wine.sh
source "$LODWEN_ROOT/scripts/wine.sh"
# shellcheck source=scripts/settings_window.sh
source "$LODWEN_ROOT/scripts/settings_window.sh"
harness_begin 30-windows lodwen-win

# Wine loads the X extensions and its own fonts only when present; they are
# merely recommended, and packages are installed without recommendations.
need_packages cmake ninja-build g++-mingw-w64-x86-64 wine64 fonts-wine libxrender1 libxrandr2 \
  libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 xvfb xclip xdotool \
  fonts-ipafont-gothic ${LODWEN_SCREENSHOTS:+imagemagick} || die "packages installed"
build_preset windows >/dev/null || die "windows build"
need_locales ja_JP en_US hi_IN || die "the ja_JP, en_US and hi_IN UTF-8 locales are generated"

BUILD=$LODWEN_ROOT/build/windows
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
declare -A subsystems

# The harness ends the probes it started; the programs they started, and
# Wine's own server, end with the prefix. An immutable file (section 3)
# would stop the scratch directory's removal.
# shellcheck disable=SC2317 # run through on_cleanup
windows_cleanup() {
  [ -d "$WINEPREFIX" ] && timeout 20 "$WINESERVER" -k 2>/dev/null
  chattr -R -i "$WORK" 2>/dev/null
}
on_cleanup windows_cleanup


# start_exe EXE [ARGS]: runs EXE with exactly this command line (UTF-8 here,
# code page 932 for the program) through the probe, which reports its exit
# code in $RUN_OUT. start_lodwen APPDIR [ARGS] runs APPDIR/Lodwen.exe.
runs=0
start_exe() {
  local line
  line="\"$(winpath "$1")\""
  [ -n "${2:-}" ] && line+=" $2"
  RUN_OUT=$WORK/run.$((++runs)).out
  probe_bg run 90000 "$(hex "$line")" >"$RUN_OUT"
}
start_lodwen() { start_exe "$1/Lodwen.exe" "${2:-}"; }
exit_code() {
  wait_for 30 grep -qs '^exit=' "$RUN_OUT" || { echo "none"; return; }
  tr -d '\r' <"$RUN_OUT" | sed -n 's/^exit=//p'
}
# box_says NAME TEXT: the program's message box shows TEXT (a check named
# NAME); it is dismissed with OK.
box_says() {
  local box
  if box=$(find_window "$TITLE"); then
    check "$1" "$(box_text "$box")" "$(hex "$2")"
    press_ok "$box"
  else
    fail "$1" "no message box captioned $TITLE"
  fi
}
# Closes the main window if it is there, as its close box would.
close_main() {
  local main
  main=$(find_window "$CAPTION") && probe close "$main" >/dev/null
}
# Gives the top-level X window with this name the keyboard focus.
focus_x_window() {
  local id
  for id in $(timeout 10 xdotool search --name .); do
    if [ "$(timeout 10 xdotool getwindowname "$id")" == "$1" ]; then
      timeout 10 xdotool windowfocus --sync "$id" && return 0
    fi
  done
  return 1
}
keys() { timeout 20 xdotool key --delay 50 "$@"; }
# The Tab presses from one control of the settings window to another, as
# the table orders them.
tabs() { # FROM TO
  local n
  n=$(tabs_between "$1" "$2")
  while [ "$n" -gt 0 ]; do
    echo Tab
    n=$((n - 1))
  done
}
# A control's id: its place in the table, from 100 on (TsumFrm::ControlId).
control_id() { echo $((100 + $(control_index "$1"))); }
screenshot() {  # NAME HWND
  [ -n "${LODWEN_SCREENSHOTS:-}" ] || return 0
  local info left top width height
  info=$(probe info "$2" | head -1)
  left=$(field left <<<"$info") top=$(field top <<<"$info")
  width=$(field width <<<"$info") height=$(field height <<<"$info")
  mkdir -p "$LODWEN_SCREENSHOTS"
  sleep 0.5  # let the window finish painting
  import -display "$DISPLAY" -window root \
    -crop "$((width + 40))x$((height + 40))+$((left - 20))+$((top - 20))" +repage \
    "$LODWEN_SCREENSHOTS/$1.png"
}

section "setting up Xvfb and a Japanese Wine prefix"
start_xvfb 1024x768x24 || die "Xvfb starts"

boot_wine_prefix
use_japanese_fonts_without_window_manager
load_settings_window wine "$BUILD/tests/lodwen-print-settings-window.exe" ||
  die "the settings window's table"
# Wine draws the frame's close box with Marlett, which this Wine does not
# find among its own fonts; the prefix's font folder is always searched.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null

# Wine's clipboard lives as long as a Wine process of the prefix does: the
# probe's idle window keeps it for readers that start after the program ended,
# for the whole suite: a keeper that ended early would empty the clipboard
# under every later check (the harness ends it with the suite).
PROBE_DEADLINE=3600 probe_bg idle >"$WORK/idle.out"
wait_for 60 held "$WORK/idle.out" || die "the clipboard keeper starts"

APP=$WORK/app
mkdir -p "$APP"
cp "$BUILD/lodwen.exe" "$APP/Lodwen.exe"  # the title follows the file name
INI=$APP/lodwen.ini
DATA=$WORK/data
mkdir -p "$DATA/My Files" "$DATA/subdir"
TITLE=Lodwen
CAPTION=ロドウェン
set_clipboard() {
  printf '%s' "$1" >"$WORK/clip.in"
  probe setclip "$(winpath "$WORK/clip.in")"
}

# The settings window's controls at 96 DPI: class, caption, left, top,
# width, height, in creation (= z) order.
CONTROLS96="Static $(hex 検索) 8 12 24 12
Edit - 36 8 145 20
Button $(hex 大文字/小文字別の区別) 36 32 149 17
Button $(hex 該当行数の件数のみ) 36 52 149 17
Button $(hex コメント行は非対象) 36 72 149 17
Button $(hex '設  定') 32 96 157 21"
# The same at DPI, every number scaled as MulDiv(x, DPI, 96) does it (halves
# rounded up).
controls_at() {
  local class text left top width height
  while read -r class text left top width height; do
    echo "$class $text $(((left * $1 + 48) / 96)) $(((top * $1 + 48) / 96))" \
      "$(((width * $1 + 48) / 96)) $(((height * $1 + 48) / 96))"
  done <<<"$CONTROLS96"
}
# What the probe finds in the window, in the same form. The edit field has
# no caption ("-"); what it holds is checked on its own.
controls_of() {
  local line caption
  probe info "$1" | grep '^child ' | while read -r line; do
    caption=$(field text <<<"$line")
    [ "$(field class <<<"$line")" == Edit ] && caption=-
    echo "$(field class <<<"$line") $caption $(field left <<<"$line")" \
      "$(field top <<<"$line") $(field width <<<"$line") $(field height <<<"$line")"
  done
}
# Every control's font: class, height (negative: the character height),
# charset (128: Shift-JIS), face.
fonts_at() {
  local class rest
  while read -r class rest; do
    echo "$class -$(((12 * $1 + 48) / 96)) 128 $(hex 'ＭＳ Ｐゴシック')"
  done <<<"$CONTROLS96"
}

section "0. the executables"
# Statically linked: nothing but system DLLs; the right subsystems.
for exe in lodwen lodwen-report; do
  dump=$(x86_64-w64-mingw32-objdump -p "$BUILD/$exe.exe")
  check "$exe.exe imports only system DLLs" \
    "$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | grep -viE '^(kernel32|user32|gdi32|msvcrt)\.dll$')" ""
  subsystems[$exe]=$(sed -n 's/^Subsystem\s*[0-9a-f]*\s*//p' <<<"$dump")
  # The program's bytes are code page 932 on every system, so no text may
  # cross to the system through a call that reads or writes it in the
  # system's code page: an ANSI function ("...A") of the system DLLs, or a C
  # runtime call that takes a file name or the environment in it. Each
  # import listed as DLL:function; the harmless ones, allowed by name:
  #   CreateEventA, CreateSemaphoreA   the threads library's, unnamed
  #   FormatMessageA                   the C++ runtime's system_error texts,
  #                                    which the programs never show
  #   GetStartupInfoA                  the C runtime's start-up: only the
  #                                    window's show state is used
  #   OutputDebugStringA               the runtimes' messages to a debugger
  imports=$(awk '/DLL Name:/ { dll = tolower($3); next }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll ":" $NF }' <<<"$dump")
  ansi=$(grep -E '^[a-z0-9]+\.dll:[A-Za-z0-9_]*[a-z0-9]A$' <<<"$imports" |
    grep -vE ':(CreateEventA|CreateSemaphoreA|FormatMessageA|GetStartupInfoA|OutputDebugStringA)$')
  narrow=$(grep -E '^msvcrt\.dll:(fopen|_fsopen|freopen|_?open|_sopen|_?access|_?stat(32|64|i64)?|_findfirst(32|64|i64)?|remove|rename|_?unlink|_?mkdir|_?rmdir|_?chdir|_?getcwd|getenv|_?putenv|system|_popen|_spawn[a-z]*|_exec[a-z]*|setlocale)$' <<<"$imports")
  check "$exe.exe imports no call that takes or gives text in the system's code page" \
    "$(printf '%s\n' "$ansi" "$narrow" | grep -v '^$' | tr '\n' ' ')" ""
  check "$exe.exe: the import check reads the import table" \
    "$(grep -cE '^user32\.dll:MessageBoxW$|^kernel32\.dll:CreateFileW$' <<<"$imports")" "2"
done
check "subsystems" "${subsystems[lodwen]} ${subsystems[lodwen-report]}" "(Windows GUI) (Windows CUI)"
VERSION=$(lodwen_version)
# The icon at every size Windows draws it, and the 32x32 one in 256 colours.
check "lodwen.exe icon MAINICON (16 to 256 px, and 32x32 in 256 colours) and version" \
  "$(probe resources "$(winpath "$BUILD/lodwen.exe")" | tr '\n' ' ')" \
  "$(for i in 16 20 24 32 32/8 40 48 64 256; do
    size=${i%/*} bits=32
    [ "$i" = 32/8 ] && bits=8
    printf 'icon=%sx%s colours=0 bits=%s ' "$size" "$size" "$bits"
  done)product=Lodwen version=$VERSION "

# The application manifest as the executable carries it (resource
# RT_MANIFEST 1), blanks collapsed and comments dropped.
if probe_raw manifest "$(winpath "$BUILD/lodwen.exe")" >"$WORK/manifest.xml"; then
  manifest=$(tr -s ' \t\r\n' ' ' <"$WORK/manifest.xml" | sed -E 's/<!--([^-]|-[^-])*-->//g')
  # what | the text it must hold
  manifest_entries=(
    "per-monitor v2 DPI awareness, then v1|<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>"
    "the older per-monitor declaration as fallback|<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"
    "paths past MAX_PATH where the system allows them|<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"
    "Common Controls 6.0|<dependency> <dependentAssembly> <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
    "asInvoker|<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
    "supported on Windows 7|<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"
    "supported on Windows 8|<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"
    "supported on Windows 8.1|<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"
    "supported on Windows 10 and 11|<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
    "the project's version|name=\"Lodwen.Lodwen\" version=\"$VERSION.0\""
  )
  for entry in "${manifest_entries[@]}"; do
    IFS='|' read -r name text <<<"$entry"
    if grep -qF -- "$text" <<<"$manifest"; then
      pass "manifest: $name"
    else
      fail "manifest: $name" "missing: $text" "manifest: $manifest"
    fi
  done
  # The program works in the ANSI code page (932), never in UTF-8.
  check "manifest: no code page of its own" "$(grep -c '<activeCodePage' <<<"$manifest")" "0"
else
  fail "lodwen.exe carries an application manifest" "$(cat "$WORK/manifest.xml")"
fi

section "1. batch run over two files"
printf '[main]\r\nkey=テスト\r\nmoji=0\r\nline=0\r\ncmt=1\r\n' | sjis >"$INI"
printf 'テスト行 one\r\n  '"'"'テスト コメント\r\n\r\n\tテストtest\t \r\nno match\r\n' | sjis \
  >"$DATA/Sjis.txt"
printf 'abc テスト\nxyz\r' | sjis >"$DATA/My Files/b.txt"
expected=$(printf '検索：テスト\r\nSjis.txt\t1\tテスト行 one\r\nSjis.txt\t4\tテストtest\r\nb.txt\t1\tabc テスト\r\n' |
  sjis | hexof)
set_clipboard "before"
start_lodwen "$APP" "$(winpath "$DATA")\\SJIS.TXT \"$(winpath "$DATA")\\My Files\\b.txt\""
if box=$(find_window "$TITLE"); then
  check "notice text" "$(box_text "$box")" "$(hex 結果をクリップボードに格納しました)"
  info=$(probe info "$box")
  check "notice has one button, OK" "$(grep -c ' class=Button ' <<<"$info") $(grep ' class=Button ' <<<"$info" | field text)" "1 $(hex OK)"
  check "notice has no icon" "$(grep -c ' icon=1' <<<"$info")" "0"
  head=$(head -1 <<<"$info")
  check "notice centred on the screen" \
    "$(($(field left <<<"$head") * 2 + $(field width <<<"$head"))),$(($(field top <<<"$head") * 2 + $(field height <<<"$head")))" \
    "1024,768"
  check "main window never shown during the batch run" "$(probe count "$(hex "$CAPTION")")" "0"
  check "clipboard holds the report" "$(probe_raw clip | hexof)" "$expected"
  screenshot windows-notice "$box"
  press_ok "$box"
else
  fail "the batch run shows its notice" "no window captioned $TITLE"
fi
check "batch run exits 0" "$(exit_code)" "0"
check "clipboard keeps the report after the program ended" "$(probe_raw clip | hexof)" "$expected"
# The X clipboard gets the same text, converted from code page 932 by Wine.
check "X clipboard as UTF-8" \
  "$(timeout 10 xclip -o -selection clipboard -t UTF8_STRING | tr -d '\r' | od -An -v -tx1 | tr -d ' \n')" \
  "$(printf '検索：テスト\nSjis.txt\t1\tテスト行 one\nSjis.txt\t4\tテストtest\nb.txt\t1\tabc テスト\n' | od -An -v -tx1 | tr -d ' \n')"

# The title is the executable's name: its first character as it stands, the
# rest in lower case, cut at the first ".".
mkdir -p "$WORK/app-tool"
cp "$BUILD/lodwen.exe" "$WORK/app-tool/TOOL.EXE"
start_exe "$WORK/app-tool/TOOL.EXE" missing.txt
if box=$(find_window Tool); then
  pass "a program named TOOL.EXE captions its boxes Tool"
  press_ok "$box"
else
  fail "a program named TOOL.EXE captions its boxes Tool" "no window captioned Tool"
fi
close_main
check "TOOL.EXE exit code" "$(exit_code)" "0"

section "1b. UTF-8 and Shift-JIS side by side: CF_TEXT as before, CF_UNICODETEXT per file"
# Notepad saves UTF-8; CF_TEXT keeps every file's bytes as they are, and the
# Unicode form decodes each line from its own file's encoding (the UTF-8
# mark is no part of line 1 there).
printf '[main]\r\nkey=key\r\nmoji=1\r\n' >"$INI"
printf '日本語の key 行\r\n' >"$DATA/notepad.txt"
printf 'x\r\n日本語の key 行\r\n' | sjis >"$DATA/shiftjis.txt"
printf '\xef\xbb\xbfkey 行 marked\r\n' >"$DATA/marked.txt"
expected_text=$({
  printf '検索：key\r\n' | sjis
  printf 'notepad.txt\t1\t日本語の key 行\r\nshiftjis.txt\t2\t'
  printf '日本語の key 行' | sjis
  printf '\r\nmarked.txt\t1\t\xef\xbb\xbfkey 行 marked\r\n'
} | hexof)
expected_unicode=$(printf '検索：key\r\nnotepad.txt\t1\t日本語の key 行\r\nshiftjis.txt\t2\t日本語の key 行\r\nmarked.txt\t1\tkey 行 marked\r\n' |
  iconv -f UTF-8 -t UTF-16LE | hexof)
set_clipboard "before"
start_lodwen "$APP" "$(winpath "$DATA")\\notepad.txt $(winpath "$DATA")\\shiftjis.txt $(winpath "$DATA")\\marked.txt"
if box=$(find_window "$TITLE"); then
  press_ok "$box"
else
  fail "the batch run over three encodings shows its notice" "no window captioned $TITLE"
fi
check "three encodings: exit code" "$(exit_code)" "0"
check "CF_TEXT: every file's bytes as they are" "$(probe_raw clip | hexof)" "$expected_text"
check "CF_UNICODETEXT: each line from its own file's encoding" "$(probe_raw uclip | hexof)" \
  "$expected_unicode"
check "CF_LOCALE: Japanese" "$(probe locale)" "locale=0411"

section "2. a file that cannot be opened ends the batch run in settings mode"
printf '[main]\r\nkey=abc\r\n' >"$INI"
cp "$INI" "$WORK/ini.before"
printf 'xabcx\r\n' >"$DATA/a.txt"
D=$(winpath "$DATA")
# argument | the path the error names (the load path: stored name of the entry)
unopenable=(
  "$D\\SUBDIR|$D\\subdir"
  "$D\\nothere.txt|$D\\nothere.txt"
)
for case in "${unopenable[@]}"; do
  IFS='|' read -r argument named <<<"$case"
  set_clipboard "kept"
  start_lodwen "$APP" "$D\\A.TXT $argument"
  if box=$(find_window "$TITLE"); then
    check "error box for $argument" "$(box_text "$box")" "$(hex "ファイル $named は開けません.")"
    check "error box has the error icon" "$(probe info "$box" | grep -c ' icon=1')" "1"
    press_ok "$box"
  else
    fail "error box for $argument" "no window captioned $TITLE"
  fi
  if main=$(find_window "$CAPTION"); then
    check "txtKEY holds the folded key" "$(probe info "$main" | grep ' class=Edit ' | field text)" "$(hex ABC)"
    check "clipboard untouched" "$(probe_raw clip | hexof)" "$(hex kept)"
    probe close "$main" >/dev/null
  else
    fail "the main window follows the error" "no window captioned $CAPTION"
  fi
  check "exit code after the error" "$(exit_code)" "0"
  check "closing saves nothing" "$(hexof <"$INI")" "$(hexof <"$WORK/ini.before")"
done

section "3. settings mode: the window, saving, closing, a settings file that cannot be written"
rm -f "$INI"
start_lodwen "$APP"
if main=$(find_window "$CAPTION"); then
  check "no notice in settings mode" "$(probe count "$(hex "$TITLE")")" "0"
  info=$(probe info "$main")
  head=$(head -1 <<<"$info")
  check "window position and client size" \
    "$(field left <<<"$head"),$(field top <<<"$head") $(field client <<<"$head")" "205,126 200x124"
  style=$((16#$(field style <<<"$head")))
  # WS_CAPTION and WS_SYSMENU; no WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX
  check "window style" "$((style & 0x00C80000)) $((style & 0x00070000))" "$((0x00C80000)) 0"
  clientx=$(field clientorigin <<<"$head" | cut -d, -f1)
  clienty=$(field clientorigin <<<"$head" | cut -d, -f2)
  pixel=$(probe pixel $((clientx + 195)) $((clienty + 60)))
  check "button-face background" "$(field pixel <<<" $pixel")" "$(field btnface <<<" $pixel")"
  check "controls" "$(controls_of "$main")" "$(controls_at 96)"
  styles=$(grep '^child ' <<<"$info" | while read -r line; do
    s=$((16#$(field style <<<"$line")))
    # WS_TABSTOP, the button kind (low 4 bits), BS_LEFTTEXT
    echo "$(((s >> 16) & 1)) $((s & 15)) $(((s >> 5) & 1))"
  done | tr '\n' ',')
  check "control styles (tab stop, kind, box left)" "$styles" "0 0 0,1 0 0,1 3 0,1 3 0,1 3 0,1 0 0,"
  check "edit has no length limit of its own" "$(grep ' class=Edit ' <<<"$info" | field limit)" "2147483646"
  check "tab order" "$(probe tabs "$main" | tr '\n' ' ')" "101 102 103 104 105 "
  # Screen readers name the edit field by the label just before it in the
  # window order (MSAA's rule), so that label must be 「検索」.
  label=$(probe label "$main" 101)
  check "the window just before the edit is the label 「検索」" "$(head -1 <<<"$label")" \
    "previous class=Static text=$(hex 検索)"
  check "MSAA names the edit 「検索」" "$(sed -n 's/^name=//p' <<<"$label")" "$(hex 検索)"
  check "every control in the window's font" "$(probe fonts "$main")" "$(fonts_at 96)"
  # The manifest's Common Controls 6 in effect: the controls come from that
  # assembly (the program imports nothing from comctl32 itself).
  check "controls from Common Controls 6" \
    "$(probe process "$main" | grep -ciE '^comctl32=.*common-controls_[0-9a-f]+_6\.0\.')" "1"
  # The keyboard, as a user has it: the key field has the focus first; Enter
  # there presses nothing (no default button); Tab walks the controls in
  # order; Space ticks a box and presses the button. (Japanese cannot be
  # typed through xdotool, so that part of the key is set directly.)
  if focus_x_window "$CAPTION"; then
    probe settext "$main" "$(control_id txtKEY)" "$(hex 'キー')" >/dev/null
    keys End
    timeout 20 xdotool type --delay 30 ' word'
    keys Return
    sleep 0.5
    check "Enter in the key field presses nothing" "$(probe count "$(hex "$TITLE")")" "0"
    # shellcheck disable=SC2046 # one word a line
    keys $(tabs txtKEY chkMOJI) space $(tabs chkMOJI chkCMT) space
    sleep 0.5
  else
    fail "the main window gets the keyboard focus"
  fi
  check "ticked boxes" "$(probe info "$main" | grep ' class=Button ' | field check | tr '\n' ' ')" "1 0 1 0 "
  check "the key as typed" "$(probe info "$main" | grep ' class=Edit ' | field text)" "$(hex 'キー word')"
  screenshot windows-settings "$main"
  # shellcheck disable=SC2046
  keys $(tabs chkCMT Button1) space # to the button, and press it
  if box=$(find_window "$TITLE"); then
    check "notice after the button" "$(box_text "$box")" "$(hex 設定完了)"
    check "nothing written before the notice is dismissed" "$([ -e "$INI" ] && echo yes || echo no)" "no"
    check "the notice is modal: the window is disabled" "$(probe info "$main" | head -1 | field enabled)" "0"
    press_ok "$box"
  else
    fail "notice after the button" "no window captioned $TITLE"
  fi
  check "settings mode exits 0 after saving" "$(exit_code)" "0"
  check "saved file" "$(hexof <"$INI" 2>/dev/null)" \
    "$(printf '[main]\r\nkey=キー word\r\nmoji=1\r\nline=0\r\ncmt=1\r\n' | sjis | hexof)"
else
  fail "settings mode shows the main window" "no window captioned $CAPTION"
fi

cp "$INI" "$WORK/ini.before"
start_lodwen "$APP"
if main=$(find_window "$CAPTION"); then
  check "window shows the saved settings" \
    "$(probe info "$main" | grep -E ' class=(Edit|Button) ' | sed -n '1,4p' | while read -r l; do printf '%s/%s ' "$(field text <<<"$l")" "$(field check <<<"$l")"; done)" \
    "$(hex 'キー word')/0 $(hex 大文字/小文字別の区別)/1 $(hex 該当行数の件数のみ)/0 $(hex コメント行は非対象)/1 "
  probe settext "$main" "$(control_id txtKEY)" "$(hex changed)" >/dev/null
  probe click "$main" "$(control_id chkLINE)" >/dev/null
  probe close "$main" >/dev/null
fi
check "closing exits 0" "$(exit_code)" "0"
check "closing leaves the file as it was" "$(hexof <"$INI")" "$(hexof <"$WORK/ini.before")"

# Another program can put line breaks into the key field; the key is saved
# up to the first of them, and adds no lines (keys, sections) to the file.
rm -f "$INI"
start_lodwen "$APP"
if main=$(find_window "$CAPTION"); then
  probe settext "$main" "$(control_id txtKEY)" "$(printf 'キー\r\nmoji=1\r\n[evil]\r\nx=1' | sjis | hexof)" >/dev/null
  check "a key with CR LF reaches the field whole" \
    "$(probe info "$main" | grep ' class=Edit ' | field text)" \
    "$(printf 'キー\r\nmoji=1\r\n[evil]\r\nx=1' | sjis | hexof)"
  probe click "$main" "$(control_id Button1)" >/dev/null
  box=$(find_window "$TITLE") && press_ok "$box"
  check "a key with CR LF: exit code" "$(exit_code)" "0"
  check "a key with CR LF is saved up to the line break, nothing more" "$(hexof <"$INI" 2>/dev/null)" \
    "$(printf '[main]\r\nkey=キー\r\nmoji=0\r\nline=0\r\ncmt=0\r\n' | sjis | hexof)"
else
  fail "a key with CR LF" "no window captioned $CAPTION"
fi

# A settings file that cannot be written: a directory in its place, and
# (where the file system allows it) a file that even root cannot change.
unwritable_case() {  # NAME APPDIR
  local main box
  start_lodwen "$2"
  if main=$(find_window "$CAPTION"); then
    probe settext "$main" "$(control_id txtKEY)" "$(hex typed)" >/dev/null
    probe click "$main" "$(control_id Button1)" >/dev/null
    box=$(find_window "$TITLE") && press_ok "$box"  # the notice comes first
    box_says "$1: error box" "$(winpath "$2")\\lodwen.ini に書き込めません."
    if main=$(find_window "$CAPTION" 5000); then
      check "$1: window stays with its contents" "$(probe info "$main" | grep ' class=Edit ' | field text)" "$(hex typed)"
      probe close "$main" >/dev/null
    else
      fail "$1: window stays with its contents" "no window captioned $CAPTION"
    fi
  else
    fail "$1: the main window shows" "no window captioned $CAPTION"
  fi
  check "$1: exit code" "$(exit_code)" "0"
}
mkdir -p "$WORK/app-dir/lodwen.ini"
cp "$BUILD/lodwen.exe" "$WORK/app-dir/Lodwen.exe"
unwritable_case "settings path is a directory" "$WORK/app-dir"

mkdir -p "$WORK/app-ro"
cp "$BUILD/lodwen.exe" "$WORK/app-ro/Lodwen.exe"
printf '[main]\r\nkey=old\r\n' >"$WORK/app-ro/lodwen.ini"
cp "$WORK/app-ro/lodwen.ini" "$WORK/ini.before"
if chattr +i "$WORK/app-ro/lodwen.ini" 2>/dev/null; then
  unwritable_case "read-only settings file" "$WORK/app-ro"
  check "read-only settings file unchanged" "$(hexof <"$WORK/app-ro/lodwen.ini")" "$(hexof <"$WORK/ini.before")"
  chattr -i "$WORK/app-ro/lodwen.ini"
else
  skip "read-only settings file" "this file system cannot make a file read-only for root"
fi

# No file can be made beside the settings file (here a directory holds the
# name the save writes first; a folder the user may not write does the
# same): the file is rewritten in place, and the save succeeds.
mkdir -p "$WORK/app-nonew/lodwen.ini.new"
cp "$BUILD/lodwen.exe" "$WORK/app-nonew/Lodwen.exe"
printf '[main]\r\nkey=old\r\nextra=keep\r\n' >"$WORK/app-nonew/lodwen.ini"
start_lodwen "$WORK/app-nonew"
if main=$(find_window "$CAPTION"); then
  probe settext "$main" "$(control_id txtKEY)" "$(hex new)" >/dev/null
  probe click "$main" "$(control_id Button1)" >/dev/null
  box_says "nothing can be made beside the settings file: the notice" 設定完了
else
  fail "nothing can be made beside the settings file" "no window captioned $CAPTION"
fi
check "nothing can be made beside the settings file: exit code" "$(exit_code)" "0"
check "nothing can be made beside the settings file: rewritten in place" \
  "$(hexof <"$WORK/app-nonew/lodwen.ini")" \
  "$(printf '[main]\r\nkey=new\r\nextra=keep\r\nmoji=0\r\nline=0\r\ncmt=0\r\n' | hexof)"

section "4. an existing settings file with other sections and comments"
printf '; written by hand\r\n[other]\r\nname=value\r\n\r\n[main]\r\n; the keyword\r\nkey=既存キー\r\nextra=keep\r\nmoji=0x1\r\nline=yes\r\n[tail]\r\nx=1\r\n' |
  sjis >"$INI"
cp "$INI" "$WORK/ini.before"
start_lodwen "$APP"
if main=$(find_window "$CAPTION"); then
  check "settings read from the file" \
    "$(probe info "$main" | grep -E ' class=(Edit|Button) ' | sed -n '1,4p' | field check | tr '\n' ' ')$(probe info "$main" | grep ' class=Edit ' | field text)" \
    "0 1 0 0 $(hex 既存キー)"
  probe click "$main" "$(control_id Button1)" >/dev/null
  box=$(find_window "$TITLE") && press_ok "$box"
fi
check "exit code after saving" "$(exit_code)" "0"
# Wine rewrites the whole file and drops blank lines (Windows keeps them):
# everything else must survive in order, and the four keys hold their values.
others() { grep -avE '^(key|moji|line|cmt)=' | tr -d '\r' | grep -av '^$'; }
check "other sections, keys and comments survive" "$(others <"$INI")" "$(others <"$WORK/ini.before")"
check "the four keys in [main]" \
  "$(tr -d '\r' <"$INI" | sed -n '/^\[main\]/,/^\[/p' | grep -aE '^(key|moji|line|cmt)=' | hexof)" \
  "$(printf 'key=既存キー\nmoji=1\nline=0\ncmt=0\n' | sjis | hexof)"

# A key longer than the profile buffer is cut to what fits (2,047 bytes and
# the NUL); the field shows all of that.
long=$(head -c 5000 /dev/zero | tr '\0' k)
printf '[main]\r\nkey=%s\r\n' "$long" >"$INI"
start_lodwen "$APP"
if main=$(find_window "$CAPTION"); then
  check "a 5000-byte key is read as its first 2047 bytes" \
    "$(probe info "$main" | grep ' class=Edit ' | field text)" "$(printf '%s' "${long:0:2047}" | hexof)"
  probe close "$main" >/dev/null
else
  fail "a 5000-byte key is read as its first 2047 bytes" "no window captioned $CAPTION"
fi
check "long key: exit code" "$(exit_code)" "0"

section "5. faults: a file held open for writing, a clipboard held by another program"
printf '[main]\r\nkey=x\r\n' >"$INI"
printf 'x\r\n' >"$DATA/held.txt"
# name | what the probe holds (its command) | the error the program shows
faults=(
  "sharing violation|holdfile $(winpath "$DATA/held.txt") 60000|ファイル $D\\held.txt は開けません."
  "busy clipboard|holdclip 60000|クリップボードを開くことができません."
)
for case in "${faults[@]}"; do
  IFS='|' read -r name holding error <<<"$case"
  read -ra holding <<<"$holding"
  set_clipboard "untouched"
  probe_bg "${holding[@]}" >"$WORK/holder.out"
  holder=$!
  if wait_for 30 held "$WORK/holder.out"; then
    start_lodwen "$APP" "$D\\held.txt"
    box_says "$name: error box" "$error"
    close_main
    check "$name: exit code" "$(exit_code)" "0"
  else
    fail "$name: the probe holds it" "$(cat "$WORK/holder.out")"
  fi
  stop "$holder"
  check "$name: clipboard left as it was" "$(probe_raw clip | hexof)" "$(hex untouched)"
done

# The clipboard opened and emptied, then refusing the text: a test build of
# the program from the same objects, whose SetClipboardData refuses CF_TEXT
# (tests/win32/clipboard_fault.cpp). The error box says what happened, and
# the clipboard is empty, as it says.
mkdir -p "$WORK/app-fault"
cp "$BUILD/tests/lodwen-clipboard-fault.exe" "$WORK/app-fault/Lodwen.exe"
printf '[main]\r\nkey=x\r\n' >"$WORK/app-fault/lodwen.ini"
set_clipboard "before"
start_lodwen "$WORK/app-fault" "$D\\held.txt"
box_says "clipboard refusing the text: error box" "結果をクリップボードに格納できません."
close_main
check "clipboard refusing the text: exit code" "$(exit_code)" "0"
probe_raw clip >/dev/null
check "clipboard refusing the text: no text left on it" "$?" "3"

section "6. lodwen-report.exe"
# report ARGS...: runs lodwen-report.exe in $WORK; its exit code is the
# function's, its output lands in report.out and report.err there.
report() { (cd "$WORK" && wine "$BUILD/lodwen-report.exe" "$@" >"$WORK/report.out" 2>"$WORK/report.err"); }
printf '[main]\r\nkey=テスト\r\ncmt=1\r\n' | sjis >"$WORK/report.ini"
# A relative --settings path (the profile functions alone would look for it
# in the Windows directory), a path with a blank, output in binary mode.
report --settings=report.ini "$D\\My Files\\b.txt" "$D\\SJIS.TXT"
check "lodwen-report exit code" "$?" "0"
check "lodwen-report output, CR LF kept" "$(hexof <"$WORK/report.out")" \
  "$(printf '検索：テスト\r\nb.txt\t1\tabc テスト\r\nSjis.txt\t1\tテスト行 one\r\nSjis.txt\t4\tテストtest\r\n' | sjis | hexof)"

# --utf8 gives the Linux program's text: the key (code page 932 here) looked
# for in each file's encoding, everything printed as UTF-8.
report --utf8 --settings=report.ini "$D\\My Files\\b.txt" "$D\\SJIS.TXT" "$D\\notepad.txt"
check "lodwen-report --utf8" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(printf '検索：テスト\r\nb.txt\t1\tabc テスト\r\nSjis.txt\t1\tテスト行 one\r\nSjis.txt\t4\tテストtest\r\n' | hexof)"

# Through the real FindFirstFileA: a pattern takes the first match, under its
# stored name; the same file twice is reported twice; a missing file is an
# error on standard error and exit code 1.
printf 'key\r\n' >"$DATA/only.log"
report --key=key "$D\\ONLY.*" "$D\\only.log"
check "lodwen-report: a pattern and a repeated file" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(printf '検索：key\r\nonly.log\t1\tkey\r\nonly.log\t1\tkey\r\n' | sjis | hexof)"
report --key=key "$D\\only.log" "$D\\gone.log"
check "lodwen-report: a missing file" "$?|$(wc -c <"$WORK/report.out")|$(tr -d '\r\n' <"$WORK/report.err" | hexof)" \
  "1|0|$(hex "ファイル $D\\gone.log は開けません.")"

# A list of paths instead of arguments gives the same bytes: a file list as
# "dir /b" writes one (code page 932, CR LF), and NUL-separated on standard
# input.
report --settings=report.ini "$D\\My Files\\b.txt" "$D\\SJIS.TXT"
cp "$WORK/report.out" "$WORK/arguments.out"
printf '%s\r\n%s\r\n' "$D\\My Files\\b.txt" "$D\\SJIS.TXT" | sjis >"$WORK/files.lst"
report --settings=report.ini --files-from=files.lst
check "lodwen-report --files-from: the arguments' report" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(hexof <"$WORK/arguments.out")"
printf '%s\0%s\0' "$D\\My Files\\b.txt" "$D\\SJIS.TXT" | sjis >"$WORK/files.nul"
report --settings=report.ini -0 --files-from=- <"$WORK/files.nul"
check "lodwen-report -0 --files-from=-: the arguments' report" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(hexof <"$WORK/arguments.out")"
report --key=key "$D\\only.log" -
check "lodwen-report: - is a usage error" "$?|$(wc -c <"$WORK/report.out")" "2|0"
report --version
check "lodwen-report --version" "$?|$(cat "$WORK/report.out")" "0|lodwen-report $VERSION"

section "7. a large file, searched in parts side by side"
# 18 MB: more than one part's worth, so the threads read it at offsets
# through the OVERLAPPED positions of one handle.
awk 'BEGIN { for (i = 1; i <= 600000; i++)
  printf "row %d %s%s", i, (i % 997 ? "of plain text here" : "with the key inside"),
    (i % 2 ? "\r\n" : "\n") }' >"$DATA/large.txt"
expected_large=$({
  printf '検索：key\r\n' | sjis
  grep -n -F key "$DATA/large.txt" | tr -d '\r' |
    awk -F: '{ printf "large.txt\t%s\t%s\r\n", $1, substr($0, length($1) + 2) }'
} | md5sum)
report --key=key "$D\\large.txt"
check "a large file: exit code and every match in order" "$?|$(md5sum <"$WORK/report.out")" \
  "0|$expected_large"
report --key=key --line "$D\\large.txt"
check "a large file: counted" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(printf '検索：key\r\nlarge.txt\t601\r\n' | sjis | hexof)"

section "7b. names the code page cannot spell: the very file, its exact name beside"
# uhex TEXT: TEXT as UTF-16LE hexadecimal. start_wide APPDIR ARGS runs
# APPDIR/Lodwen.exe with this command line in UTF-16, as Explorer starts it.
uhex() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | hexof; }
start_wide() {
  RUN_OUT=$WORK/run.$((++runs)).out
  probe_bg runw 90000 "$(uhex "\"$(winpath "$1/Lodwen.exe")\" $2")" >"$RUN_OUT"
}
# box_wide NAME TEXT: the message box shows TEXT, read as UTF-16; OK.
box_wide() {
  local box
  if box=$(find_window "$TITLE"); then
    check "$1" "$(probe wtext "$box" 65535)" "$(uhex "$2")"
    press_ok "$box"
  else
    fail "$1" "no message box captioned $TITLE"
  fi
}
# A clipboard keeper of this section's own: the first one may have reached
# its deadline by now.
probe_bg idle >"$WORK/idle-names.out"
wait_for 60 held "$WORK/idle-names.out" || die "the clipboard keeper starts"
NAMES=$WORK/names
mkdir -p "$NAMES"
W=$(winpath "$NAMES")
# A folder deep enough that its files' paths run past 260 characters.
DEEP=$(printf 'd%.0s' {1..90})/$(printf 'e%.0s' {1..90})/$(printf 'f%.0s' {1..90})
mkdir -p "$NAMES/$DEEP"
printf '[main]\r\nkey=key\r\nmoji=1\r\n' >"$INI"
# name under names/ | a decoy that the name's code-page form would find (the
# best fit, or "?" taken as a wildcard) | the name as CF_TEXT spells it. The
# code-page names (0x5C as the second byte of 表 and ソ, half-width kana)
# keep today's bytes.
name_cases=(
  "café.txt|cafe.txt|caf?.txt"
  "한국.txt|ab.txt|??.txt"
  "e😀.txt|exy.txt|e?.txt"
  "丂𠮷.txt|xy.txt|??.txt"
  "$DEEP/long.txt|-|long.txt"
  "$DEEP/깊이.txt|-|??.txt"
  "表示ソース.txt|-|表示ソース.txt"
  "ﾃｽﾄ.txt|-|ﾃｽﾄ.txt"
)
for case in "${name_cases[@]}"; do
  IFS='|' read -r name decoy spelled <<<"$case"
  printf 'key in the named file\r\n' >"$NAMES/$name"
  [ "$decoy" != - ] && printf 'key in the decoy\r\n' >"$NAMES/$decoy"
  base=${name##*/}
  set_clipboard "before"
  start_wide "$APP" "\"$W\\${name//\//\\}\""
  if box=$(find_window "$TITLE"); then
    press_ok "$box"
  else
    fail "$base: the batch run shows its notice" "no window captioned $TITLE"
  fi
  check "$base: exit code" "$(exit_code)" "0"
  check "$base: CF_TEXT lists the named file, its name in the code page" \
    "$(probe_raw clip | hexof)" \
    "$(printf '検索：key\r\n%s\t1\tkey in the named file\r\n' "$spelled" | sjis | hexof)"
  check "$base: CF_UNICODETEXT carries the exact name" "$(probe_raw uclip | hexof)" \
    "$(printf '検索：key\r\n%s\t1\tkey in the named file\r\n' "$base" | iconv -f UTF-8 -t UTF-16LE | hexof)"
done

# A file that is not there: the error box names it exactly.
start_wide "$APP" "\"$W\\なし한.txt\""
box_wide "a missing file outside the code page: the error box names it exactly" \
  "ファイル $W\\なし한.txt は開けません."
close_main
check "missing file outside the code page: exit code" "$(exit_code)" "0"

# lodwen-report.exe by the same rules: the code page's "?" in its report, the
# exact name in its UTF-8 one.
report --key=key "$W\\café.txt" "$W\\한국.txt"
check "lodwen-report: names outside the code page" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(printf '検索：key\r\ncaf?.txt\t1\tkey in the named file\r\n??.txt\t1\tkey in the named file\r\n' | sjis | hexof)"
report --utf8 --key=key "$W\\e😀.txt" "$W\\${DEEP//\//\\}\\깊이.txt"
check "lodwen-report --utf8: exact names, a long path" "$?|$(hexof <"$WORK/report.out")" \
  "0|$(printf '検索：key\r\ne😀.txt\t1\tkey in the named file\r\n깊이.txt\t1\tkey in the named file\r\n' | hexof)"
report --key=key "$W\\없음.txt"
check "lodwen-report: a missing name outside the code page" \
  "$?|$(tr -d '\r\n' <"$WORK/report.err" | hexof)" "1|$(hex "ファイル $W\\??.txt は開けません.")"

# Installed in a folder the code page cannot spell: lodwen.ini is found
# there and read, and a save writes it there in the code page, changing no
# byte but the keys' lines.
APPX=$WORK/app-José-한
mkdir -p "$APPX"
cp "$BUILD/lodwen.exe" "$APPX/Lodwen.exe"
printf '; written by hand\r\n[other]\r\nname=value\r\n\r\n[main]\r\n; the keyword\r\nkey=テスト\r\nextra=keep\r\nmoji=0x1\r\nline=yes\r\n[tail]\r\nx=1\r\n' |
  sjis >"$APPX/lodwen.ini"
printf 'テスト here\r\n' | sjis >"$NAMES/sjis.txt"
start_wide "$APPX" "\"$W\\sjis.txt\""
if box=$(find_window "$TITLE"); then
  press_ok "$box"
else
  fail "installed outside the code page: the batch run shows its notice" "no window captioned $TITLE"
fi
check "installed outside the code page: the key and flags from its lodwen.ini" \
  "$(probe_raw clip | hexof)" "$(printf '検索：テスト\r\nsjis.txt\t1\tテスト here\r\n' | sjis | hexof)"
check "installed outside the code page: batch exit code" "$(exit_code)" "0"
start_wide "$APPX" ""
if main=$(find_window "$CAPTION"); then
  check "installed outside the code page: the window shows the file's settings" \
    "$(probe info "$main" | grep -E ' class=(Edit|Button) ' | sed -n '1,4p' | field check | tr '\n' ' ')$(probe info "$main" | grep ' class=Edit ' | field text)" \
    "0 1 0 0 $(hex テスト)"
  probe click "$main" "$(control_id Button1)" >/dev/null
  box=$(find_window "$TITLE") && press_ok "$box"
else
  fail "installed outside the code page: the settings window" "no window captioned $CAPTION"
fi
check "installed outside the code page: exit code after saving" "$(exit_code)" "0"
check "installed outside the code page: the save, byte for byte" "$(hexof <"$APPX/lodwen.ini")" \
  "$(printf '; written by hand\r\n[other]\r\nname=value\r\n\r\n[main]\r\n; the keyword\r\nkey=テスト\r\nextra=keep\r\nmoji=1\r\nline=0\r\ncmt=0\r\n[tail]\r\nx=1\r\n' | sjis | hexof)"
check "installed outside the code page: no other file left beside it" \
  "$(find "$APPX" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" "Lodwen.exe lodwen.ini "
# A first save there makes the file as the profile functions make it in a
# folder the code page spells.
for dir in "$WORK/app-first" "$APPX"; do
  rm -f "$dir/lodwen.ini"
  [ -f "$dir/Lodwen.exe" ] || { mkdir -p "$dir" && cp "$BUILD/lodwen.exe" "$dir/Lodwen.exe"; }
  start_wide "$dir" ""
  if main=$(find_window "$CAPTION"); then
    probe settext "$main" "$(control_id txtKEY)" "$(hex 'キー')" >/dev/null
    probe click "$main" "$(control_id Button1)" >/dev/null
    box=$(find_window "$TITLE") && press_ok "$box"
  else
    fail "a first save in ${dir##*/}" "no window captioned $CAPTION"
  fi
  exit_code >/dev/null
done
check "a first save outside the code page: the same bytes as in a folder the code page spells" \
  "$(hexof <"$APPX/lodwen.ini")" "$(hexof <"$WORK/app-first/lodwen.ini")"

section "7c. a long run shows how far it has got, and can be stopped"
# One file of 74 MB named many times: each name is searched in full, so the
# run lasts as long as the names are many.
printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n' >"$INI"
awk 'BEGIN { for (i = 0; i < 2000000; i++) printf "filler line %07d without the word\r\n", i
  print "has KEY here\r" }' >"$DATA/L.txt"
# A box left over by an earlier failure would be taken for the progress
# window, which is found by its caption too.
while box=$(find_window "$TITLE" 500); do press_ok "$box"; done
# find_progress: the progress window's handle, once it is there.
find_progress() {
  local w
  w=$(find_window "$TITLE" 20000) &&
    [ "$(probe info "$w" | head -1 | field class)" = LodwenProgress ] && echo "$w"
}
# long_line N [NAME]: a command line naming $D\\NAME (L.txt) N times.
long_line() { local i line=; for ((i = 0; i < $1; i++)); do line+="$D\\${2:-L.txt} "; done; printf '%s' "$line"; }
# stopped_by HOW WINDOW: stops the run as the user would.
stopped_by() {
  case $1 in
    button) probe click "$2" 2 >/dev/null ;;
    close-box) probe close "$2" >/dev/null ;;
    Escape | Return | space) focus_x_window "$TITLE" && keys "$1" ;;
  esac
}
for how in button Escape Return space close-box; do
  set_clipboard "kept while stopped by $how"
  start_lodwen "$APP" "$(long_line 400)"
  if progress=$(find_progress); then
    pass "a long run shows its progress window ($how)"
    if [ "$how" = button ]; then
      info=$(probe info "$progress")
      check "the progress window's text" "$(grep -c " text=$(hex 検索しています…) " <<<"$info")" 1
      button=$(grep ' class=Button ' <<<"$info")
      check "its one button, キャンセル, the default one" \
        "$(field text <<<"$button") $(($(printf '0x%s' "$(field style <<<"$button")") & 0xf))" \
        "$(hex キャンセル) 1"
      check "the main window never shown" "$(probe count "$(hex "$CAPTION")")" "0"
      check "the progress window is active, キャンセル holds the focus" \
        "$(probe focus "$progress")" "active=1 foreground=1 focus=2"
      screenshot windows-progress "$progress"
    fi
    stopped_by "$how" "$progress"
    # Promptly: the process has ended within 3 s of the stop.
    if wait_for 3 grep -qs '^exit=' "$RUN_OUT"; then
      check "stopped by $how: exit code 2" "$(exit_code)" 2
    else
      fail "stopped by $how: ends within 3 s" "still running"
      exit_code >/dev/null
    fi
    check "stopped by $how: no notice, nothing left" "$(probe count "$(hex "$TITLE")")" 0
    check "stopped by $how: the clipboard kept" "$(probe_raw clip | hexof)" \
      "$(printf 'kept while stopped by %s' "$how" | hexof)"
  else
    fail "a long run shows its progress window ($how)" "no window captioned $TITLE"
    exit_code >/dev/null
  fi
done

# A name the code page cannot spell: the window shows it as it is, not the
# stand-in the program carries for it.
ln -f "$DATA/L.txt" "$DATA/L한.txt"
set_clipboard "kept while stopped"
start_wide "$APP" "$(long_line 150 L한.txt)"
if progress=$(find_progress); then
  check "the progress window shows a name outside the code page as it is" \
    "$(probe wtext "$progress" 101)" "$(uhex "$D\\L한.txt")"
  probe click "$progress" 2 >/dev/null
  if wait_for 3 grep -qs '^exit=' "$RUN_OUT"; then
    check "stopped with that name shown: exit code 2" "$(exit_code)" 2
  else
    fail "stopped with that name shown: ends within 3 s" "still running"
    exit_code >/dev/null
  fi
else
  fail "a long run of a name outside the code page shows its progress window" "no window captioned $TITLE"
  exit_code >/dev/null
fi

# Left to finish: the window goes, and the report and the notice come as
# ever.
set_clipboard "before"
start_lodwen "$APP" "$(long_line 150)"
expected=$({
  printf '検索：KEY\r\n' | sjis
  for ((i = 0; i < 150; i++)); do printf 'L.txt\t1\r\n'; done
} | hexof)
if progress=$(find_progress); then
  check "a run left to finish shows its progress window first" \
    "$(probe info "$progress" | grep -c " class=Button .*text=$(hex キャンセル)")" 1
  if probe gone "$progress" 90000 >/dev/null && box=$(find_window "$TITLE"); then
    check "then the notice" "$(box_text "$box")" "$(hex 結果をクリップボードに格納しました)"
    check "the finished long run's report" "$(probe_raw clip | hexof)" "$expected"
    press_ok "$box"
  else
    fail "a run left to finish shows its notice" "no notice"
  fi
else
  fail "a run left to finish shows its progress window first" "no window captioned $TITLE"
fi
check "the finished long run exits 0" "$(exit_code)" 0

# A file that cannot be opened after a long stretch: the progress window
# goes, the error box comes, then the settings window, as in a quick run;
# the clipboard is left alone.
set_clipboard "kept through the error"
start_lodwen "$APP" "$(long_line 150)$D\\nothere.txt"
if progress=$(find_progress); then
  pass "a long run that meets an unopenable file shows its progress window first"
  if probe gone "$progress" 90000 >/dev/null; then
    box_says "then the error box" "ファイル $D\\nothere.txt は開けません."
    if main=$(find_window "$CAPTION"); then
      pass "then the settings window"
      check "the clipboard left alone by the error" "$(probe_raw clip | hexof)" \
        "$(printf 'kept through the error' | hexof)"
      probe close "$main" >/dev/null
    else
      fail "then the settings window" "no window captioned $CAPTION"
    fi
  else
    fail "the progress window goes before the error box" "still there"
  fi
else
  fail "a long run that meets an unopenable file shows its progress window first" "no window captioned $TITLE"
fi
check "the long run's error: exit code" "$(exit_code)" 0

# A quick run shows its notice alone: no progress window, not even for a
# moment.
printf 'has KEY here\r\n' >"$DATA/Q.txt"
probe_bg watchclass LodwenProgress 8000 >"$WORK/watch-quick.out"
wait_for 60 held "$WORK/watch-quick.out" || die "the window watch starts"
set_clipboard "before"
start_lodwen "$APP" "$D\\Q.txt"
if box=$(find_window "$TITLE"); then
  check "a quick run's one window is the notice" "$(box_text "$box")" "$(hex 結果をクリップボードに格納しました)"
  press_ok "$box"
else
  fail "a quick run shows its notice" "no window captioned $TITLE"
fi
check "the quick run exits 0" "$(exit_code)" 0
check "the quick run's report" "$(probe_raw clip | hexof)" \
  "$(printf '検索：KEY\r\nQ.txt\t1\r\n' | sjis | hexof)"
wait_for 30 grep -qs 'seen' "$WORK/watch-quick.out"
check "a quick run shows no progress window" "$(tr -d '\r' <"$WORK/watch-quick.out" | tail -1)" unseen

section "7d. code page 932: the set that every code page runs (section 9)"
# One compact set of the program's scenarios, run here on code page 932 and
# in section 9 on a Western Windows (1252) and on one with the UTF-8 option
# (65001), each in a prefix of its own: every text the program shows, read
# back as UTF-16, is the Japanese one; lodwen.ini holds the same code page
# 932 bytes, and the next run finds with them. What a Japanese system's
# GetWindowTextA makes of a typed key is read here, on 932, and every code
# page must save those very bytes.
CPDATA=$WORK/cp-data
mkdir -p "$CPDATA"
CD=$(winpath "$CPDATA")
printf 'テスト行 one\r\nnothing\r\n' | sjis >"$CPDATA/sjis.txt"
printf 'key in the named file\r\n' >"$NAMES/日本語.txt"
printf '%s\r\n' "$W\\日本語.txt" | sjis >"$NAMES/リスト.lst"
u16() { iconv -f UTF-8 -t UTF-16LE | hexof; }
# The key typed: a character that 932 has only as a best fit (É), one it
# lacks (the emoji, a surrogate pair), one of its own extensions (①).
TYPED='キー CAFÉ 😀 ①'
# The controls' captions, as UTF-16, by id.
caption_ids=("100|検索" "102|大文字/小文字別の区別" "103|該当行数の件数のみ" "104|コメント行は非対象" "105|設  定")
code_page_scenarios() {  # CP
  local page=$1 app=$WORK/app-cp$1 main box progress key entry id text form options
  check "cp$page: the system's ANSI code page" "$(probe acp | sed -n 's/^acp=\([0-9]*\).*/\1/p')" "$page"
  mkdir -p "$app"
  cp "$BUILD/lodwen.exe" "$app/Lodwen.exe"

  # A key already in lodwen.ini (code page 932), a batch run, its notice.
  printf '[main]\r\nkey=テスト\r\n' | sjis >"$app/lodwen.ini"
  set_clipboard "before"
  start_lodwen "$app" "$CD\\sjis.txt"
  box_wide "cp$page: the notice, as UTF-16" 結果をクリップボードに格納しました
  check "cp$page: batch exit code" "$(exit_code)" "0"
  check "cp$page: CF_TEXT, the key from lodwen.ini found" "$(probe_raw clip | hexof)" \
    "$(printf '検索：テスト\r\nsjis.txt\t1\tテスト行 one\r\n' | sjis | hexof)"
  check "cp$page: CF_UNICODETEXT" "$(probe_raw uclip | hexof)" \
    "$(printf '検索：テスト\r\nsjis.txt\t1\tテスト行 one\r\n' | u16)"
  check "cp$page: CF_LOCALE" "$(probe locale)" "locale=0411"

  # A lodwen.ini saved as Unicode (UTF-16LE with its mark), as Notepad can:
  # read as written, and saved in place, still Unicode, with a line that code
  # page 932 cannot spell kept.
  { printf '\xff\xfe'; printf '[other]\r\nname=한국\r\n[main]\r\nkey=テスト\r\n' | u16 | unhex; } \
    >"$app/lodwen.ini"
  set_clipboard "before"
  start_lodwen "$app" "$CD\\sjis.txt"
  box_wide "cp$page: a Unicode lodwen.ini: the notice" 結果をクリップボードに格納しました
  check "cp$page: a Unicode lodwen.ini: its key found" "$(exit_code)|$(probe_raw clip | hexof)" \
    "0|$(printf '検索：テスト\r\nsjis.txt\t1\tテスト行 one\r\n' | sjis | hexof)"
  start_lodwen "$app"
  if main=$(find_window "$CAPTION"); then
    probe settext "$main" 101 "$(hex キー)" >/dev/null
    probe click "$main" 105 >/dev/null
    box_wide "cp$page: a Unicode lodwen.ini: the notice after the button" 設定完了
  else
    fail "cp$page: a Unicode lodwen.ini: the settings window" "no window captioned $CAPTION"
  fi
  check "cp$page: a Unicode lodwen.ini: exit code after saving" "$(exit_code)" "0"
  check "cp$page: a Unicode lodwen.ini stays Unicode, its other lines kept" \
    "$(head -c 2 "$app/lodwen.ini" | hexof)|$(tail -c +3 "$app/lodwen.ini" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' | grep -v '^$')" \
    "fffe|$(printf '[other]\nname=한국\n[main]\nkey=キー\nmoji=0\nline=0\ncmt=0')"

  # An error box, then the settings window with every caption.
  start_lodwen "$app" "$CD\\nothere.txt"
  box_wide "cp$page: the error box, as UTF-16" "ファイル $CD\\nothere.txt は開けません."
  if main=$(find_window "$CAPTION"); then
    pass "cp$page: the window's title, read as UTF-16, is $CAPTION"
    for entry in "${caption_ids[@]}"; do
      IFS='|' read -r id text <<<"$entry"
      check "cp$page: control $id reads $text" "$(probe wtext "$main" "$id")" "$(uhex "$text")"
    done
    check "cp$page: the key field shows the key saved in the Unicode lodwen.ini" \
      "$(probe wtext "$main" 101)" "$(uhex キー)"
    probe close "$main" >/dev/null
  else
    fail "cp$page: the settings window follows the error" "no window captioned $CAPTION"
  fi
  check "cp$page: exit code after the error" "$(exit_code)" "0"

  # The settings window: its font, a key typed, the save.
  rm -f "$app/lodwen.ini"
  start_lodwen "$app"
  if main=$(find_window "$CAPTION"); then
    check "cp$page: every control in the Japanese font" "$(probe fonts "$main")" "$(fonts_at 96)"
    probe wsettext "$main" 101 "$(uhex "$TYPED")" >/dev/null
    if focus_x_window "$CAPTION"; then
      keys End
      timeout 20 xdotool type --delay 30 ' WORD'
    else
      fail "cp$page: the main window gets the keyboard focus"
    fi
    check "cp$page: the key as typed, as UTF-16" "$(probe wtext "$main" 101)" "$(uhex "$TYPED WORD")"
    # What a Japanese system's GetWindowTextA gives for it: read on 932.
    [ "$page" = 932 ] && probe atext "$main" 101 >"$WORK/typed-932.hex"
    screenshot "windows-settings-cp$page" "$main"
    probe click "$main" 105 >/dev/null
    box_wide "cp$page: the notice after the button, as UTF-16" 設定完了
  else
    fail "cp$page: the settings window shows" "no window captioned $CAPTION"
  fi
  check "cp$page: exit code after saving" "$(exit_code)" "0"
  key=$(cat "$WORK/typed-932.hex" 2>/dev/null)
  check "cp$page: lodwen.ini holds the key as a Japanese system saves it" "$(hexof <"$app/lodwen.ini" 2>/dev/null)" \
    "$(printf '[main]\r\nkey=' | hexof)$key$(printf '\r\nmoji=0\r\nline=0\r\ncmt=0\r\n' | hexof)"
  # The next run finds that key in a code page 932 file.
  { printf 'x\r\n'; unhex <<<"$key"; printf ' here\r\n'; } >"$CPDATA/typed.txt"
  set_clipboard "before"
  start_lodwen "$app" "$CD\\typed.txt"
  box=$(find_window "$TITLE") && press_ok "$box"
  check "cp$page: the next run finds with the saved key" "$(exit_code)|$(probe_raw clip | hexof)" \
    "0|$(printf '検索：' | sjis | hexof)$key$(printf '\r\ntyped.txt\t2\t' | hexof)$key$(printf ' here\r\n' | hexof)"

  # The progress window, stopped.
  printf '[main]\r\nkey=KEY\r\nline=1\r\n' >"$app/lodwen.ini"
  set_clipboard "kept"
  start_lodwen "$app" "$(long_line 150)"
  if progress=$(find_progress); then
    check "cp$page: the progress window's texts, as UTF-16" \
      "$(probe wtext "$progress" -1) $(probe wtext "$progress" 2)" "$(uhex 検索しています…) $(uhex キャンセル)"
    probe click "$progress" 2 >/dev/null
  else
    fail "cp$page: a long run shows its progress window" "no window captioned $TITLE"
  fi
  check "cp$page: stopped: exit code 2, the clipboard kept" "$(exit_code)|$(probe_raw clip)" "2|kept"

  # Names: in code page 932 where it spells them, stand-ins elsewhere, exact
  # in the Unicode form.
  printf '[main]\r\nkey=key\r\nmoji=1\r\n' >"$app/lodwen.ini"
  set_clipboard "before"
  start_wide "$app" "\"$W\\café.txt\" \"$W\\日本語.txt\" \"$W\\한국.txt\""
  box=$(find_window "$TITLE") && press_ok "$box"
  check "cp$page: names: exit code" "$(exit_code)" "0"
  check "cp$page: names: CF_TEXT" "$(probe_raw clip | hexof)" \
    "$(printf '検索：key\r\ncaf?.txt\t1\tkey in the named file\r\n日本語.txt\t1\tkey in the named file\r\n??.txt\t1\tkey in the named file\r\n' | sjis | hexof)"
  check "cp$page: names: CF_UNICODETEXT" "$(probe_raw uclip | hexof)" \
    "$(printf '検索：key\r\ncafé.txt\t1\tkey in the named file\r\n日本語.txt\t1\tkey in the named file\r\n한국.txt\t1\tkey in the named file\r\n' | u16)"
  start_wide "$app" "\"$W\\なし한.txt\""
  box_wide "cp$page: names: the error box names a missing file exactly" "ファイル $W\\なし한.txt は開けません."
  close_main
  check "cp$page: names: exit code after the error" "$(exit_code)" "0"

  # lodwen-report in a console, the report and its --utf8 form: Wine shows
  # the console in the terminal (a pseudo-terminal here) in UTF-8, whatever
  # the console's own code page (437 on 1252, 65001, 932); tabs come out as
  # blanks there.
  for form in code-page-932 --utf8; do
    options=(--key=テスト)
    [ "$form" = --utf8 ] && options+=(--utf8)
    script -qec "$(printf '%q ' env "${WINE_LOCALE[@]}" timeout 60 "$WINE" \
      "$BUILD/lodwen-report.exe" "${options[@]}" "$CD\\sjis.txt")" /dev/null \
      </dev/null >"$WORK/console.out"
    check "cp$page: lodwen-report's $form report in a console" \
      "$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$WORK/console.out" | tr -d '\r' | tr -s ' \t' ' ')" \
      "$(printf '検索：テスト\nsjis.txt 1 テスト行 one')"
  done
  # Its error there too: the program's words and the name as characters.
  script -qec "$(printf '%q ' env "${WINE_LOCALE[@]}" timeout 60 "$WINE" \
    "$BUILD/lodwen-report.exe" --key=x "$CD\\ない.txt")" /dev/null \
    </dev/null >"$WORK/console.out"
  check "cp$page: lodwen-report's error in a console" \
    "$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$WORK/console.out" | tr -d '\r')" \
    "ファイル $CD\\ない.txt は開けません."

  # lodwen-report, redirected: the same bytes; a list named in code page 932.
  report --key=key "--files-from=$W\\リスト.lst"
  check "cp$page: lodwen-report, a list named in 932" "$?|$(hexof <"$WORK/report.out")" \
    "0|$(printf '検索：key\r\n日本語.txt\t1\tkey in the named file\r\n' | sjis | hexof)"
}
code_page_scenarios 932

section "8. a display at 144 DPI"
# LogPixels is the prefix's display scaling (144: 150 %); programs started
# from now on see it. The window is laid out from the 96-DPI table scaled by
# 1.5; its position is in screen pixels and stays.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null ||
  fail "LogPixels set to 144"
printf '[main]\r\nkey=キー\r\nmoji=1\r\n' | sjis >"$INI"
start_lodwen "$APP"
if main=$(find_window "$CAPTION"); then
  head=$(probe info "$main" | head -1)
  check "144 DPI: window position and client size" \
    "$(field left <<<"$head"),$(field top <<<"$head") $(field client <<<"$head")" "205,126 300x186"
  check "144 DPI: every control scaled by 1.5" "$(controls_of "$main")" "$(controls_at 144)"
  check "144 DPI: the font 18 pixels high" "$(probe fonts "$main")" "$(fonts_at 144)"
  screenshot windows-settings-144dpi "$main"
  # Moved to a monitor at 96 DPI and back, as Windows tells a window.
  probe dpi "$main" 144 96 >/dev/null
  head=$(probe info "$main" | head -1)
  check "moved to 96 DPI: window position and client size" \
    "$(field left <<<"$head"),$(field top <<<"$head") $(field client <<<"$head")" "205,126 200x124"
  check "moved to 96 DPI: the controls as in the table" "$(controls_of "$main")" "$(controls_at 96)"
  check "moved to 96 DPI: the font 12 pixels high" "$(probe fonts "$main")" "$(fonts_at 96)"
  probe dpi "$main" 96 120 >/dev/null
  check "moved on to 120 DPI: client size, controls and font" \
    "$(probe info "$main" | head -1 | field client) $(controls_of "$main" | tr '\n' ' ')$(probe fonts "$main" | tr '\n' ' ')" \
    "250x155 $(controls_at 120 | tr '\n' ' ')$(fonts_at 120 | tr '\n' ' ')"
  check "after the moves: the window keeps its contents" \
    "$(probe info "$main" | grep -E ' class=(Edit|Button) ' | sed -n '1,2p' | while read -r l; do printf '%s/%s ' "$(field text <<<"$l")" "$(field check <<<"$l")"; done)" \
    "$(hex 'キー')/0 $(hex 大文字/小文字別の区別)/1 "
  probe close "$main" >/dev/null
else
  fail "144 DPI: the settings window shows" "no window captioned $CAPTION"
fi
check "144 DPI: exit code" "$(exit_code)" "0"

section "9. Windows of other code pages: a Western one (1252), the UTF-8 option (65001)"
# Each in a fresh prefix of its own, on the same display. Windows links its
# interface fonts (the caption's, the message boxes') to the Japanese ones
# on every installation; Wine links them only for a Japanese code page, so
# the prefix gets the link Windows has.
link_interface_fonts_to_japanese() {
  local face
  for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic' /f >/dev/null 2>&1 || return 1
  done
}
for page in 1252 65001; do
  timeout 20 "$WINESERVER" -k 2>/dev/null  # the last prefix's programs, its clipboard keeper
  export WINEPREFIX=$WORK/prefix-$page
  use_code_page "$page"
  boot_wine_prefix
  use_japanese_fonts_without_window_manager
  link_interface_fonts_to_japanese || fail "cp$page: the interface fonts linked to the Japanese ones"
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
  probe_bg idle >"$WORK/idle-cp$page.out"
  wait_for 60 held "$WORK/idle-cp$page.out" || die "cp$page: the clipboard keeper starts"
  code_page_scenarios "$page"
done

finish
