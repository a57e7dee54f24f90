#!/usr/bin/env bash
# The GTK desktop program end to end on X11: the real lodwen on its own Xvfb
# display, driven with xdotool and read back with xclip, with its own HOME
# and XDG_CONFIG_HOME (scripts/drivers/x11.sh and lodwen.sh); clipboard
# managers that keep the report and ones that will not; no display at all.
# Also runs the in-process layout test there.
# Many helpers here run only through wait_for, expect or background:
# shellcheck disable=SC2317
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin 40-gtk lodwen-gtk-test

{ need_core_packages && need_gtk_build_packages && need_packages adwaita-icon-theme xvfb xdotool xclip \
  x11-utils fonts-ipafont-gothic python3-gi gir1.2-gtk-3.0; } || die "packages installed"
build_preset gtk || die "gtk build"

BUILD=$LODWEN_ROOT/build/gtk
LODWEN=$BUILD/lodwen
HOLDER=$BUILD/lodwen-clipboard-holder

# shellcheck source=scripts/drivers/x11.sh
source "$LODWEN_ROOT/scripts/drivers/x11.sh"
# shellcheck source=scripts/drivers/lodwen.sh
source "$LODWEN_ROOT/scripts/drivers/lodwen.sh"
# shellcheck source=scripts/settings_window.sh
source "$LODWEN_ROOT/scripts/settings_window.sh"
load_settings_window "$BUILD/tests/lodwen-print-settings-window" || die "the settings window's table"
X_HOLDER=$HOLDER

# The harness ends what this shell started; lodwen and its clipboard holder,
# built here or installed into the scratch directory, detach and are found
# by their executables.
gtk_cleanup() {
  local p
  for p in $(pids_running "$LODWEN") $(pids_running "$HOLDER") \
    $(pids_running "$WORK/prefix/bin/lodwen") \
    $(pids_running "$WORK/prefix/libexec/lodwen/lodwen-clipboard-holder"); do
    kill "$p" 2>/dev/null
  done
}
on_cleanup gtk_cleanup

# --- the display --------------------------------------------------------------
start_xvfb 1024x768x24 || die "Xvfb starts"
XDISPLAY=$DISPLAY
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 # no accessibility bus on this bare display
echo "using display $DISPLAY"

# RUN has not ended and its settings window is still there.
window_stays() { window_with_role lodwen-main >/dev/null && [ ! -s "$WORK/$1.result" ]; }

mkdir -p "$WORK/home" "$WORK/cfg/lodwen"
SETTINGS=$WORK/cfg/lodwen/lodwen.ini

section "the window's layout, in process"
expect "layout test" "$BUILD/lodwen_gtk_layout_test" --gtest_brief=1
expect "the holder's process test" "$BUILD/lodwen_holder_process_test" --gtest_brief=1
expect "X11 targets: TARGETS, STRING as Latin-1, MULTIPLE, from each owner" \
  env LODWEN_TEST_X_HOLDER="$HOLDER" "$BUILD/lodwen_x11_targets_test" --gtest_brief=1

section "1. batch run over two files, one path with a blank"
batch_inputs "$WORK"
# shellcheck disable=SC2059 # the settings' bytes are written as a format
printf "$SETTINGS1" >"$SETTINGS"
cp "$SETTINGS" "$WORK/settings.before"

start_lodwen batch1 "$WORK/cfg" "$WORK/dir with blank/メモ a.txt" "$WORK/c.txt"
if notice=$(wait_window lodwen-notice 15); then
  pass "batch run shows its notice"
  check "notice title" "$(xprop -id "$notice" WM_NAME)" 'WM_NAME(STRING) = "lodwen"'
  # Centred on the 1024x768 screen, give or take a pixel of rounding.
  eval "$(xdotool getwindowgeometry --shell "$notice")"
  if [ $((2 * X + WIDTH - 1024)) -ge -1 ] && [ $((2 * X + WIDTH - 1024)) -le 1 ] &&
    [ $((2 * Y + HEIGHT - 768)) -ge -1 ] && [ $((2 * Y + HEIGHT - 768)) -le 1 ]; then
    pass "notice centred on the screen"
  else
    fail "notice centred on the screen" "at $X,$Y size $WIDTH x $HEIGHT"
  fi
  check_file "report on the clipboard while the notice shows" <(x_clipboard) "$WORK/expected1"
  expect "no main window during a batch run" no_window lodwen-main
  press_ok "$notice"
  check "batch run exits 0 after OK, \$(...) returns" "$(exit_status batch1)" 0
  expect "no main window after a batch run" no_window lodwen-main
  check_file "report still on the clipboard after the exit" <(x_clipboard) "$WORK/expected1"
  check "one holder serves it" "$(x_holders | wc -l)" 1
  # STRING is Latin-1, which this Japanese report has no form in.
  check "holder offers its targets" "$(timeout 10 xclip -o -selection clipboard -t TARGETS | sort | tr '\n' ' ')" \
    "TARGETS TEXT TIMESTAMP UTF8_STRING text/plain;charset=utf-8 "
  for target in TEXT 'text/plain;charset=utf-8'; do
    check_file "the report as $target" <(timeout 10 xclip -o -selection clipboard -t "$target") "$WORK/expected1"
  done
  expect "the report is refused as STRING" eval '! timeout 10 xclip -o -selection clipboard -t STRING >/dev/null 2>&1'
  expect "another client copies (1)" copy_by_another_client "other text"
  expect "holder ends when another client copies" wait_for 10 no_x_holders
  stop "$OWNER"
  check_file "batch run leaves the settings file alone" "$SETTINGS" "$WORK/settings.before"
else
  fail "batch run shows its notice" "stderr: $(cat "$WORK/batch1.err")"
fi

section "2. a report of many megabytes reaches the clipboard whole"
printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=0\r\ncmt=0\r\n' >"$SETTINGS"
awk -v big="$WORK/big.txt" 'BEGIN {
  printf "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9aKEY\r\n"
  for (i = 1; i <= 150000; i++) {
    printf "line %d with the key and some more text\n", i > big
    printf "big.txt\t%d\tline %d with the key and some more text\r\n", i, i
  }
}' >"$WORK/expected2"
start_lodwen batch2 "$WORK/cfg" "$WORK/big.txt"
export CLIPBOARD_WAIT=30 # megabytes in INCR chunks
large="large report ($(stat -c %s "$WORK/expected2") bytes) on the clipboard"
if notice=$(wait_window lodwen-notice 30); then
  check_file "$large" <(x_clipboard) "$WORK/expected2"
  press_ok "$notice"
  check "large batch run exits 0" "$(exit_status batch2)" 0
  check_file "large report still on the clipboard after the exit" <(x_clipboard) "$WORK/expected2"
  # Readers that misbehave over INCR, served by the holder: one that gives a
  # transfer up and asks again on the same window and property, one with two
  # transfers to one window, one that stops reading (the holder drops it).
  if [ "$(x_holders | wc -l)" = 1 ]; then
    INCR_READER=$BUILD/lodwen_test_incr_reader
    "$INCR_READER" stall >"$WORK/incr-stall.out" 2>&1 &
    stalled=$!
    register_pid "$stalled"
    check_file "INCR given up and asked again: the report whole" <("$INCR_READER" abandon) \
      "$WORK/expected2"
    check_file "two INCR transfers to one window: each whole" <("$INCR_READER" two) \
      <(cat "$WORK/expected2" "$WORK/expected2")
    wait "$stalled"
    check "a stalled INCR transfer is dropped" "$(cat "$WORK/incr-stall.out")" dropped
    # A busy reader, 300 ms a chunk, is still reading when another client
    # copies: the transfer under way goes on to the end, later readers get
    # the new copy, and the holder leaves once the transfer is done.
    "$INCR_READER" slow 300 >"$WORK/incr-slow.out" 2>"$WORK/incr-slow.err" &
    slow=$!
    register_pid "$slow"
    sleep 2
    expect "another client copies during a slow INCR read" copy_by_another_client "copied meanwhile"
    wait "$slow"
    check_file "a slow INCR read outlives another client's copy: the report whole" \
      "$WORK/incr-slow.out" "$WORK/expected2"
    expect "the holder ends once the slow transfer is done" wait_for 10 no_x_holders
    stop "$OWNER"
  else
    fail "the holder serves the large report" "holders: $(x_holders)"
  fi
else
  fail "$large" "no notice; stderr: $(cat "$WORK/batch2.err")"
fi
unset CLIPBOARD_WAIT

section "3. a file that cannot be opened: error box, clipboard kept, window"
printf '[main]\r\nkey=key\r\nmoji=0\r\nline=1\r\ncmt=0\r\n' >"$SETTINGS"
expect "another client copies (3)" copy_by_another_client "kept text"
start_lodwen failed "$WORK/cfg" "$WORK/c.txt" "$WORK/missing.txt"
if box=$(wait_window lodwen-error 15); then
  pass "unopenable file shows the error box"
  expect "no notice for a failed run" no_window lodwen-notice
  check_file "clipboard unchanged" <(x_clipboard) <(printf 'kept text')
  press_ok "$box"
  if main=$(wait_window lodwen-main 10); then
    pass "settings window follows the error"
    # The failed case-insensitive run left the folded key in the entry, so
    # saving now writes it in upper case.
    click_control "$main" Button1
    if notice=$(wait_window lodwen-notice 10); then
      press_ok "$notice"
      check "saving after the failed run exits 0" "$(exit_status failed)" 0
      check_file "folded key saved from the window" "$SETTINGS" \
        <(printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n')
    else
      fail "folded key saved from the window" "no notice after pressing the settings button"
    fi
  else
    fail "settings window follows the error"
  fi
else
  fail "unopenable file shows the error box" "stderr: $(cat "$WORK/failed.err")"
fi
stop "$OWNER"

section "4. settings mode: type, tick, save"
FRESH=$WORK/fresh-cfg # no settings file and no directory yet
start_lodwen settings "$FRESH"
if main=$(wait_window lodwen-main 15); then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  check "main window at 205,126, 200x124" "$X,$Y,$WIDTH,$HEIGHT" "205,126,200,124"
  check "main window caption" "$(xprop -id "$main" _NET_WM_NAME)" '_NET_WM_NAME(UTF8_STRING) = "ロドウェン"'
  xdotool windowfocus --sync "$main"
  click_control "$main" txtKEY
  xdotool type --delay 30 'Find me 検索'
  click_control "$main" chkMOJI
  click_control "$main" chkCMT
  click_control "$main" Button1
  if notice=$(wait_window lodwen-notice 10); then
    pass "settings button shows its notice"
    expect "nothing written before OK" test ! -e "$FRESH/lodwen/lodwen.ini"
    press_ok "$notice"
    check "settings mode exits 0 after saving" "$(exit_status settings)" 0
    check_file "settings file holds the four keys" "$FRESH/lodwen/lodwen.ini" \
      <(printf '[main]\r\nkey=Find me 検索\r\nmoji=1\r\nline=0\r\ncmt=1\r\n')
  else
    fail "settings button shows its notice"
  fi
else
  fail "main window at 205,126, 200x124" "no settings window; stderr: $(cat "$WORK/settings.err")"
fi

section "5. closing the window changes nothing"
printf '; mine\r\n[other]\r\nx=1\r\n[main]\r\nkey=old\r\n' >"$SETTINGS"
cp "$SETTINGS" "$WORK/settings.before"
touch -d '2001-01-01' "$SETTINGS"
start_lodwen closing "$WORK/cfg"
if main=$(wait_window lodwen-main 15); then
  click_control "$main" chkLINE
  "$BUILD/lodwen_test_close_window" "$main"
  check "closing exits 0" "$(exit_status closing)" 0
  check "closing leaves the settings file alone" \
    "$(cmp -s "$SETTINGS" "$WORK/settings.before" && echo same || echo changed), modified $(stat -c %Y "$SETTINGS")" \
    "same, modified $(date -d 2001-01-01 +%s)"
else
  fail "closing exits 0" "no settings window to close"
fi

section "6. a settings directory that cannot be written"
# A file where the directory should be stops even root from writing there.
mkdir -p "$WORK/blocked"
printf 'not a directory' >"$WORK/blocked/lodwen"
start_lodwen blocked "$WORK/blocked"
if main=$(wait_window lodwen-main 15); then
  click_control "$main" Button1
  if notice=$(wait_window lodwen-notice 10); then
    press_ok "$notice"
    if box=$(wait_window lodwen-error 10); then
      pass "unwritable settings give the error box"
      press_ok "$box"
      sleep 0.5
      expect "the window stays after the error" window_stays blocked
      "$BUILD/lodwen_test_close_window" "$main"
      check "closing after the failed save exits 0" "$(exit_status blocked)" 0
    else
      fail "unwritable settings give the error box"
    fi
  else
    fail "unwritable settings give the error box" "no notice after pressing the settings button"
  fi
  check "the blocking file is left alone" "$(cat "$WORK/blocked/lodwen")" 'not a directory'
else
  fail "unwritable settings give the error box" "no settings window"
fi

section "7. no display: the reason on stderr, exit status 1"
free=$XVFB_NUMBER
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
# DISPLAY (unset: none at all; else a display no server serves) | the argument
no_display=("unset|" "unset|$WORK/c.txt" ":$free|" ":$free|$WORK/c.txt")
for case in "${no_display[@]}"; do
  IFS='|' read -r display file <<<"$case"
  args=()
  [ -n "$file" ] && args=("$file")
  if [ "$display" = unset ]; then
    env -u DISPLAY timeout 20 "$LODWEN" "${args[@]}" >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
  else
    DISPLAY=$display timeout 20 "$LODWEN" "${args[@]}" >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
  fi
  rc=$?
  if [ "$rc" -eq 1 ] && grep -q display "$WORK/nodisplay.err" && [ ! -s "$WORK/nodisplay.out" ]; then
    pass "no display ($display, args '${file:+file}'): exit 1, $(head -1 "$WORK/nodisplay.err")"
  else
    fail "no display ($display, args '${file:+file}')" "rc=$rc stdout=$(cat "$WORK/nodisplay.out")" \
      "stderr=$(cat "$WORK/nodisplay.err")"
  fi
done

# The same in a clean environment, as a desktop session starts its programs:
# Wayland's display missing too, and the reason word for word.
printf 'lodwen: 画面 (Wayland または X11 のディスプレイ) を開けません。端末では lodwen-report で同じ検索ができます\n' \
  >"$WORK/no-display.expected"
mkdir -p "$WORK/run-no-display" # a runtime directory with no display in it
chmod 700 "$WORK/run-no-display"
# WAYLAND_DISPLAY | DISPLAY ("-" for unset) | an argument or none
for case in "-|-|" "-|-|file" "gone|-|" "gone|:$free|file"; do
  IFS='|' read -r wayland x file <<<"$case"
  variables=()
  [ "$wayland" != - ] && variables+=(WAYLAND_DISPLAY="$wayland")
  [ "$x" != - ] && variables+=(DISPLAY="$x")
  args=()
  [ -n "$file" ] && args=("$WORK/c.txt")
  env -i PATH=/usr/bin:/bin HOME="$WORK/home" LANG=C.UTF-8 NO_AT_BRIDGE=1 \
    XDG_RUNTIME_DIR="$WORK/run-no-display" "${variables[@]}" timeout 20 "$LODWEN" "${args[@]}" \
    >"$WORK/nd.out" 2>"$WORK/nd.err"
  rc=$?
  name="no display (WAYLAND_DISPLAY $wayland, DISPLAY $x${file:+, a file})"
  check "$name: exit status 1" "$rc" 1
  check_file "$name: the reason, naming lodwen-report" <(head -1 "$WORK/nd.err") "$WORK/no-display.expected"
  check "$name: nothing on standard output" "$(cat "$WORK/nd.out")" ""
done
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/run-no-display" \
  bash "$LODWEN_ROOT/scripts/run.sh" "$WORK/c.txt" >"$WORK/run.out" 2>"$WORK/run.err"
check "scripts/run.sh without a display: exit status 1" "$?" 1
check_file "scripts/run.sh without a display: the same reason" <(grep '^lodwen: ' "$WORK/run.err" | head -1) \
  "$WORK/no-display.expected"

section "8. with a clipboard manager, the manager keeps the report"
printf '[main]\r\nkey=key\r\nmoji=1\r\ncmt=1\r\n' >"$SETTINGS"
background "$BUILD/lodwen_test_clipboard_manager" >"$WORK/manager.out" 2>&1
MANAGER=$!
if wait_for 10 grep -qx ready "$WORK/manager.out"; then
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9akey\r\nc.txt\t2\txkeyx\r\n' >"$WORK/expected7"
  start_lodwen managed "$WORK/cfg" "$WORK/c.txt"
  if notice=$(wait_window lodwen-notice 15); then
    check_file "report on the clipboard (manager running)" <(x_clipboard) "$WORK/expected7"
    check "no holder while a manager runs" "$(x_holders)" ""
    press_ok "$notice"
    check "exit 0 with a manager" "$(exit_status managed)" 0
    check_file "the manager keeps the report after the exit" <(x_clipboard) "$WORK/expected7"
  else
    fail "report on the clipboard (manager running)" "no notice; stderr: $(cat "$WORK/managed.err")"
  fi
else
  fail "the test clipboard manager starts" "$(cat "$WORK/manager.out")"
fi
stop "$MANAGER"

section "8b. clipboard managers that will not keep the report"
# The test manager refuses to save (refuse), never answers (silent), or says
# yes and keeps nothing (pretend): each time the run ends soon after OK and
# the X holder keeps the report.
manager_keeps_nothing() { # refuse | silent | pretend
  local mode=$1 manager cfg window started xcopy
  background "$BUILD/lodwen_test_clipboard_manager" "$mode" >"$WORK/manager-$mode.out" 2>&1
  manager=$!
  if ! wait_for 10 grep -qx ready "$WORK/manager-$mode.out"; then
    fail "X11, a manager that does $mode: it starts" "$(cat "$WORK/manager-$mode.out")"
    stop "$manager"
    return
  fi
  cfg=$WORK/cfg-x11-$mode
  mkdir -p "$cfg/lodwen"
  # shellcheck disable=SC2059 # the settings' bytes are written as a format
  printf "$SETTINGS1" >"$cfg/lodwen/lodwen.ini"
  start_lodwen "x11-$mode" "$cfg" "$WORK/dir with blank/メモ a.txt" "$WORK/c.txt"
  if window=$(wait_window lodwen-notice 15); then
    check_file "X11, a manager that does $mode: report while the notice shows" <(x_clipboard) "$WORK/expected1"
    check "X11, a manager that does $mode: no holder while the program serves it" "$(x_holders)" ""
    started=$SECONDS
    press_ok "$window"
    check "X11, a manager that does $mode: the run ends with 0" "$(exit_status "x11-$mode" 15)" 0
    # The wait for an answer is bounded (3 s); the run must not hang on it.
    expect "X11, a manager that does $mode: the run ends within 8 s of OK" test $((SECONDS - started)) -le 8
    check "X11, a manager that does $mode: the X holder takes over" "$(x_holders | wc -l)" 1
    check_file "X11, a manager that does $mode: report after the exit" <(x_clipboard) "$WORK/expected1"
  else
    fail "X11, a manager that does $mode: report while the notice shows" "no notice: $(cat "$WORK/x11-$mode.err")"
  fi
  stop "$manager"
  printf 'x copy' >"$WORK/xcopy"
  background xclip -quiet -selection clipboard -i "$WORK/xcopy" >/dev/null 2>&1
  xcopy=$!
  expect "X11, a manager that does $mode: the holder ends when another client copies" wait_for 10 no_x_holders
  stop "$xcopy"
}
for mode in refuse silent pretend; do manager_keeps_nothing "$mode"; done

section "9. the installed program finds its holder"
PREFIX=$WORK/prefix
if cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null; then
  for f in bin/lodwen bin/lodwen-report libexec/lodwen/lodwen-clipboard-holder \
    share/applications/lodwen.desktop share/icons/hicolor/32x32/apps/lodwen.png \
    share/icons/hicolor/scalable/apps/lodwen.svg share/man/man1/lodwen.1 share/man/man1/lodwen-report.1; do
    expect "installed: $f" test -f "$PREFIX/$f"
  done
  expect "desktop entry: Exec=lodwen %F" grep -qx 'Exec=lodwen %F' "$PREFIX/share/applications/lodwen.desktop"
  printf '[main]\r\nkey=xkey\r\n' >"$SETTINGS"
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9axkey\r\nc.txt\t2\txkeyx\r\n' >"$WORK/expected8"
  LODWEN=$PREFIX/bin/lodwen start_lodwen installed "$WORK/cfg" "$WORK/c.txt"
  if notice=$(wait_window lodwen-notice 15); then
    press_ok "$notice"
    check "installed lodwen exits 0" "$(exit_status installed)" 0
    check_file "installed lodwen leaves the report on the clipboard" <(x_clipboard) "$WORK/expected8"
  else
    fail "installed lodwen leaves the report on the clipboard" "no notice; stderr: $(cat "$WORK/installed.err")"
  fi
  # Without its holder the clipboard cannot be taken: the error box, the
  # clipboard as it was, then the settings window.
  rm "$PREFIX/libexec/lodwen/lodwen-clipboard-holder"
  expect "another client copies (9)" copy_by_another_client "kept again"
  LODWEN=$PREFIX/bin/lodwen start_lodwen noholder "$WORK/cfg" "$WORK/c.txt"
  if box=$(wait_window lodwen-error 15); then
    pass "clipboard that cannot be taken gives the error box"
    expect "no notice when the clipboard was not taken" no_window lodwen-notice
    check_file "clipboard kept when it cannot be taken" <(x_clipboard) <(printf 'kept again')
    press_ok "$box"
    if main=$(wait_window lodwen-main 10); then
      "$BUILD/lodwen_test_close_window" "$main"
      check "closing after the clipboard error exits 0" "$(exit_status noholder)" 0
    else
      fail "closing after the clipboard error exits 0" "no settings window after the clipboard error"
    fi
  else
    fail "clipboard that cannot be taken gives the error box" "stderr: $(cat "$WORK/noholder.err")"
  fi
  stop "$OWNER"
else
  fail "cmake --install"
fi

section "10. UTF-8, Shift-JIS, UTF-16 and a stray byte side by side: the clipboard is UTF-8"
ENC=$WORK/encodings
LATIN1_NAME=$(printf 'caf\xe9.txt')
mkdir -p "$ENC"
printf '日本語 in UTF-8\r\n' >"$ENC/utf8.txt"
printf 'x\r\n日本語 in Shift-JIS\r\n' | iconv -f UTF-8 -t CP932 >"$ENC/sjis.txt"
{ printf '\xff\xfe'; printf 'a\r\n\r\n日本語 in UTF-16\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$ENC/utf16.txt"
{ printf '日本語 stray ' | iconv -f UTF-8 -t CP932; printf '\xff!\r\n'; } >"$ENC/stray.txt"
printf '日本語 named\n' >"$ENC/$LATIN1_NAME"
printf '[main]\r\nkey=日本語\r\nmoji=1\r\n' >"$SETTINGS"
# Written from the rule: each line from its file's encoding, U+FFFD (EF BF
# BD) for the stray byte and for the name's Latin-1 byte.
printf '検索：日本語\r\nutf8.txt\t1\t日本語 in UTF-8\r\nsjis.txt\t2\t日本語 in Shift-JIS\r\nutf16.txt\t3\t日本語 in UTF-16\r\nstray.txt\t1\t日本語 stray \xef\xbf\xbd!\r\ncaf\xef\xbf\xbd.txt\t1\t日本語 named\r\n' \
  >"$WORK/expected10"
start_lodwen encodings "$WORK/cfg" "$ENC/utf8.txt" "$ENC/sjis.txt" "$ENC/utf16.txt" "$ENC/stray.txt" \
  "$ENC/$LATIN1_NAME"
if notice=$(wait_window lodwen-notice 15); then
  check_file "UTF8_STRING: each line from its own file's encoding" <(x_clipboard) "$WORK/expected10"
  press_ok "$notice"
  check "four encodings: exit 0" "$(exit_status encodings)" 0
  check_file "a GTK program reads the same text, with LF line ends (Gtk.Clipboard.wait_for_text)" \
    <(gtk_clipboard_text) <(sed 's/\r$//' "$WORK/expected10")
else
  fail "UTF8_STRING: each line from its own file's encoding" "no notice; stderr: $(cat "$WORK/encodings.err")"
fi

section "11. the report must outlive the run, or the user is told"
# The installed copy of section 9, which lost its holder there. Without a
# holder, only the manager can keep the report: a refusal must be the error
# box, never the notice.
refused_report_left() { ! x_clipboard_is "$WORK/expected8" 2>/dev/null; }
if [ -x "$PREFIX/bin/lodwen" ] && [ ! -e "$PREFIX/libexec/lodwen/lodwen-clipboard-holder" ]; then
  background "$BUILD/lodwen_test_clipboard_manager" refuse >"$WORK/refusing.out" 2>&1
  MANAGER=$!
  if wait_for 10 grep -qx ready "$WORK/refusing.out"; then
    printf '[main]\r\nkey=xkey\r\n' >"$SETTINGS"
    LODWEN=$PREFIX/bin/lodwen start_lodwen refused "$WORK/cfg" "$WORK/c.txt"
    if box=$(wait_window lodwen-error 15); then
      pass "manager refuses, no holder: the error box"
      expect "manager refuses, no holder: no notice" no_window lodwen-notice
      expect "manager refuses, no holder: the report is not left behind" refused_report_left
      press_ok "$box"
      if main=$(wait_window lodwen-main 10); then
        "$BUILD/lodwen_test_close_window" "$main"
        check "manager refuses, no holder: closing the settings window exits 0" \
          "$(exit_status refused)" 0
      else
        fail "manager refuses, no holder: the settings window follows the error"
      fi
    else
      fail "manager refuses, no holder: the error box" "stderr: $(cat "$WORK/refused.err")"
    fi
    # A holder that is there at the start but cannot serve at the end: the
    # notice was true when shown, and the loss is told after it.
    FAKE_HOLDER=$PREFIX/libexec/lodwen/lodwen-clipboard-holder
    printf '#!/bin/sh\ncat >/dev/null\nexit 1\n' >"$FAKE_HOLDER"
    chmod 755 "$FAKE_HOLDER"
    LODWEN=$PREFIX/bin/lodwen start_lodwen lost "$WORK/cfg" "$WORK/c.txt"
    if notice=$(wait_window lodwen-notice 15); then
      check_file "failing holder: the report on the clipboard while the notice shows" <(x_clipboard) \
        "$WORK/expected8"
      press_ok "$notice"
      if box=$(wait_window lodwen-error 15); then
        pass "failing holder: the error box after the notice"
        press_ok "$box"
        check "failing holder: the run exits 0" "$(exit_status lost)" 0
      else
        fail "failing holder: the error box after the notice" "exit: $(exit_status lost 1)"
      fi
    else
      fail "failing holder: the report on the clipboard while the notice shows" \
        "no notice; stderr: $(cat "$WORK/lost.err")"
    fi
    rm -f "$FAKE_HOLDER"
  else
    fail "the refusing clipboard manager starts" "$(cat "$WORK/refusing.out")"
  fi
  stop "$MANAGER"
else
  fail "the report must outlive the run" "no installed copy without its holder (section 9)"
fi


section "12. a long run shows how far it has got, and can be stopped"
# One file of 74 MB named many times: each name is searched in full, so the
# run lasts as long as the names are many.
printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n' >"$SETTINGS"
awk 'BEGIN { for (i = 0; i < 2000000; i++) printf "filler line %07d without the word\n", i
  print "has KEY here" }' >"$WORK/long.txt"
long_names() { local i; for ((i = 0; i < $1; i++)); do printf '%s\n' "$WORK/long.txt"; done; }
progress_seen() { [ -e "$WORK/progress.seen" ]; }
# Notes any progress window that shows while NAME runs.
watch_progress() {
  rm -f "$WORK/progress.seen"
  while [ ! -s "$WORK/$1.result" ]; do
    window_with_role lodwen-progress >/dev/null && touch "$WORK/progress.seen"
    sleep 0.05
  done
}

# Stopped by Escape, by Return and by Space on the focused button: the run
# ends at once with status 2, and the clipboard keeps what another client put
# there.
for how in Escape Return space; do
  expect "another client copies ($how)" copy_by_another_client "kept while stopped by $how"
  mapfile -t names < <(long_names 1000)
  start_lodwen "stop-$how" "$WORK/cfg" "${names[@]}"
  if progress=$(wait_window lodwen-progress 15); then
    pass "a long run shows its progress window ($how)"
    if [ "$how" = Escape ]; then
      check "progress window title" "$(xprop -id "$progress" WM_NAME)" 'WM_NAME(STRING) = "lodwen"'
      check "progress window has the focus" "$(xdotool getwindowfocus)" "$progress"
      # A moment later the count of files done has moved on from none.
      sleep 1
      expect "the run goes on while the window shows" test -z "$(cat "$WORK/stop-$how.result" 2>/dev/null)"
    fi
    xdotool windowfocus --sync "$progress" key "$how"
    # Promptly: within 2 s of the key, time for the process to end included.
    check "stopped by $how: exit status 2" "$(exit_status "stop-$how" 2)" 2
    expect "stopped by $how: no notice" no_window lodwen-notice
    expect "stopped by $how: no error box" no_window lodwen-error
    check "stopped by $how: the clipboard kept" "$(x_clipboard)" "kept while stopped by $how"
  else
    fail "a long run shows its progress window ($how)" "stderr: $(cat "$WORK/stop-$how.err")"
  fi
  stop "$OWNER"
done

# Left to finish: the window goes, and the report and the notice come as
# ever.
mapfile -t names < <(long_names 300)
{
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9aKEY\r\n'
  for ((i = 0; i < 300; i++)); do printf 'long.txt\t1\r\n'; done
} >"$WORK/expected12"
start_lodwen finish12 "$WORK/cfg" "${names[@]}"
if progress=$(wait_window lodwen-progress 15); then
  pass "a run left to finish shows its progress window"
  if notice=$(wait_window lodwen-notice 90); then
    expect "the progress window is gone with the notice" no_window lodwen-progress
    check_file "the finished long run's report" <(x_clipboard) "$WORK/expected12"
    press_ok "$notice"
    check "the finished long run exits 0" "$(exit_status finish12)" 0
  else
    fail "a run left to finish shows its notice" "stderr: $(cat "$WORK/finish12.err")"
  fi
else
  fail "a run left to finish shows its progress window" "stderr: $(cat "$WORK/finish12.err")"
fi

# A file that cannot be opened after a long stretch: the progress window
# goes, the error box comes, then the settings window, as in a quick run.
mapfile -t names < <(long_names 300)
start_lodwen error12 "$WORK/cfg" "${names[@]}" "$WORK/missing.txt"
if wait_window lodwen-progress 15 >/dev/null && box=$(wait_window lodwen-error 90); then
  pass "a long run that meets an unopenable file shows the error box"
  expect "the progress window is gone with the error box" no_window lodwen-progress
  press_ok "$box"
  if main=$(wait_window lodwen-main 10); then
    pass "then the settings window"
    "$BUILD/lodwen_test_close_window" "$main"
    check "closed, the run exits 0" "$(exit_status error12)" 0
  else
    fail "then the settings window" "stderr: $(cat "$WORK/error12.err")"
  fi
else
  fail "a long run that meets an unopenable file shows the error box" "stderr: $(cat "$WORK/error12.err")"
fi

# A quick run shows the notice alone.
start_lodwen quick12 "$WORK/cfg" "$WORK/c.txt"
watch_progress quick12 &
WATCHER=$!
register_pid "$WATCHER"
if notice=$(wait_window lodwen-notice 15); then
  press_ok "$notice"
  check "quick run exits 0" "$(exit_status quick12)" 0
  wait "$WATCHER"
  expect "a quick run shows no progress window" eval '! progress_seen'
else
  fail "quick run shows its notice" "stderr: $(cat "$WORK/quick12.err")"
fi

finish
