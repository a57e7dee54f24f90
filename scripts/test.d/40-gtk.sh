#!/usr/bin/env bash
# The GTK desktop program end to end: the real lodwen on its own Xvfb
# display, driven with xdotool and read back with xclip, with its own HOME
# and XDG_CONFIG_HOME. Also runs the in-process layout test there.
set -uo pipefail
source "$(dirname "$0")/../lib.sh"

need_core_packages
need_packages libgtk-3-dev libx11-dev adwaita-icon-theme xvfb xdotool xclip x11-utils fonts-ipafont-gothic
build_preset gtk || exit 1

BUILD=$LODWEN_ROOT/build/gtk
LODWEN=$BUILD/lodwen
HOLDER=$BUILD/lodwen-clipboard-holder
WORK=$(mktemp -d /tmp/lodwen-gtk-test.XXXXXX)
XVFB_PID=
BACKGROUND=()
FAILURES=0

# --- processes: everything started here is ended here -----------------------

# Our own programs, found by the executable they run (they detach, so their
# ids are not known to this shell).
pids_running() {
  local exe=$1 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$exe" ] || continue
    if [ -n "${2:-}" ]; then tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q -- " $2 " || continue; fi
    echo "${p#/proc/}"
  done
}
holders() { pids_running "$HOLDER" "$DISPLAY"; }

cleanup() {
  local p
  for p in "${BACKGROUND[@]}"; do kill "$p" 2>/dev/null; done
  for p in $(pids_running "$LODWEN") $(pids_running "$HOLDER") \
    $(pids_running "$WORK/prefix/bin/lodwen") \
    $(pids_running "$WORK/prefix/libexec/lodwen/lodwen-clipboard-holder"); do
    kill "$p" 2>/dev/null
  done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  for p in "${BACKGROUND[@]}" $XVFB_PID; do wait "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }

# Polls a command until it succeeds; false after `seconds`.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# --- the display --------------------------------------------------------------
# -noreset: when its last client leaves, an X server resets and refuses new
# connections for a moment; a program started just then would fail to open
# the display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
if ! wait_for 20 test -s "$WORK/display"; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$(tr -d '\n' <"$WORK/display")
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 # no accessibility bus on this bare display
echo "using display $DISPLAY"

# --- windows ------------------------------------------------------------------

# The visible window of lodwen with this role (lodwen-main, lodwen-notice,
# lodwen-error).
window_with_role() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^lodwen$' 2>/dev/null); do
    if xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\""; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
wait_window() { wait_for "${2:-10}" window_with_role "$1" >/dev/null && window_with_role "$1"; }
no_window() { ! window_with_role "$1" >/dev/null; }

press_ok() { xdotool windowfocus --sync "$1" key Return; }

# Clicks at a point of a window's client area.
click_at() {
  local w=$1 x=$2 y=$3 left top
  eval "$(xdotool getwindowgeometry --shell "$w")"
  left=$X top=$Y
  xdotool mousemove --sync $((left + x)) $((top + y)) click 1
}

# A read can meet an owner that is just leaving and never answers, so each
# read gets a short deadline of its own and the polls retry.
clipboard() { timeout "${CLIPBOARD_WAIT:-3}" xclip -o -selection clipboard -t UTF8_STRING; }
clipboard_is() { cmp -s <(clipboard) "$1"; }

# Another client copies `text` and keeps serving it; its id goes to OWNER.
copy_by_another_client() {
  printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  OWNER=$!
  BACKGROUND+=("$OWNER")
  printf '%s' "$1" >"$WORK/copied"
  wait_for 15 clipboard_is "$WORK/copied"
}

# Starts lodwen in the background the way a shell script would capture its
# output ($(lodwen ...)), so a process that keeps standard output open makes
# the run never finish. NAME.result receives "rc=N"; NAME.err its stderr.
start_lodwen() {
  local name=$1 config=$2
  shift 2
  (
    out=$(HOME=$WORK/home XDG_CONFIG_HOME=$config timeout 60 "$LODWEN" "$@" 2>"$WORK/$name.err"
      echo "rc=$?")
    printf '%s\n' "$out" >"$WORK/$name.result"
  ) &
  BACKGROUND+=($!)
}
finished_with() { # NAME RC [seconds]
  wait_for "${3:-10}" test -s "$WORK/$1.result" && grep -qx "rc=$2" "$WORK/$1.result"
}

mkdir -p "$WORK/home" "$WORK/cfg/lodwen" "$WORK/dir with blank"
SETTINGS=$WORK/cfg/lodwen/lodwen.ini

# --- the window's layout, in process -------------------------------------------
if "$BUILD/lodwen_gtk_layout_test" --gtest_brief=1; then
  pass "layout test"
else
  fail "layout test"
fi

# --- 1. batch run over two files, one path with a blank -----------------------
printf 'alpha key\r\n\r\n  key\tTAB  \nno match\nKEY upper\n日本語の key 行\n' >"$WORK/dir with blank/メモ a.txt"
printf "'comment key\nxkeyx\n" >"$WORK/c.txt"
printf '[main]\r\nkey=key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n' >"$SETTINGS"
cp "$SETTINGS" "$WORK/settings.before"
# The report, written here from the rules, not by the program.
{
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9akey\r\n'
  printf 'メモ a.txt\t1\talpha key\r\n'
  printf 'メモ a.txt\t3\tkey\tTAB\r\n'
  printf 'メモ a.txt\t6\t日本語の key 行\r\n'
  printf 'c.txt\t2\txkeyx\r\n'
} >"$WORK/expected1"

start_lodwen batch1 "$WORK/cfg" "$WORK/dir with blank/メモ a.txt" "$WORK/c.txt"
if notice=$(wait_window lodwen-notice 15); then
  pass "batch run shows its notice"
  [ "$(xprop -id "$notice" WM_NAME)" = 'WM_NAME(STRING) = "lodwen"' ] || fail "notice title: $(xprop -id "$notice" WM_NAME)"
  # Centred on the 1024x768 screen.
  eval "$(xdotool getwindowgeometry --shell "$notice")"
  if [ $((2 * X + WIDTH - 1024)) -ge -1 ] && [ $((2 * X + WIDTH - 1024)) -le 1 ] &&
    [ $((2 * Y + HEIGHT - 768)) -ge -1 ] && [ $((2 * Y + HEIGHT - 768)) -le 1 ]; then
    pass "notice centred on the screen"
  else
    fail "notice at $X,$Y size $WIDTH x $HEIGHT is not centred"
  fi
  if clipboard_is "$WORK/expected1"; then pass "report on the clipboard while the notice shows"; else
    fail "clipboard while the notice shows:"; clipboard | od -c | head -20 >&2
  fi
  no_window lodwen-main || fail "main window shown during a batch run"
  press_ok "$notice"
  if finished_with batch1 0; then pass "batch run exits 0 after OK, \$(...) returns"; else
    fail "batch run did not finish: $(cat "$WORK/batch1.result" 2>/dev/null)"
  fi
  no_window lodwen-main || fail "main window shown after a batch run"
  if clipboard_is "$WORK/expected1"; then pass "report still on the clipboard after the exit"; else
    fail "clipboard after the exit:"; clipboard | od -c | head -20 >&2
  fi
  [ "$(holders | wc -l)" -eq 1 ] && pass "one holder serves it" || fail "holders: $(holders)"
  targets=$(timeout 10 xclip -o -selection clipboard -t TARGETS | sort | tr '\n' ' ')
  [ "$targets" = "STRING TARGETS TEXT TIMESTAMP UTF8_STRING text/plain;charset=utf-8 " ] &&
    pass "holder offers its targets" || fail "targets: $targets"
  for target in STRING TEXT 'text/plain;charset=utf-8'; do
    cmp -s <(timeout 10 xclip -o -selection clipboard -t "$target") "$WORK/expected1" ||
      fail "the bytes as $target differ"
  done
  copy_by_another_client "other text" || fail "another client could not copy (1): $(clipboard)"
  if wait_for 10 test -z "$(holders)"; then pass "holder ends when another client copies"; else
    fail "holder still running: $(holders)"
  fi
  kill "$OWNER" 2>/dev/null
  cmp -s "$SETTINGS" "$WORK/settings.before" || fail "batch run changed the settings file"
else
  fail "no notice for the batch run; stderr: $(cat "$WORK/batch1.err")"
fi

# --- 2. a report of many megabytes reaches the clipboard whole ----------------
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
if notice=$(wait_window lodwen-notice 30); then
  if clipboard_is "$WORK/expected2"; then
    pass "large report ($(stat -c %s "$WORK/expected2") bytes) on the clipboard"
  else
    fail "large report differs ($(clipboard | wc -c) bytes read)"
  fi
  press_ok "$notice"
  finished_with batch2 0 || fail "large batch run did not exit 0"
  clipboard_is "$WORK/expected2" || fail "large report lost after the exit"
else
  fail "no notice for the large batch run"
fi
unset CLIPBOARD_WAIT

# --- 3. a file that cannot be opened: error box, clipboard kept, window --------
printf '[main]\r\nkey=key\r\nmoji=0\r\nline=1\r\ncmt=0\r\n' >"$SETTINGS"
copy_by_another_client "kept text" || fail "another client could not copy (3): $(clipboard)"
start_lodwen failed "$WORK/cfg" "$WORK/c.txt" "$WORK/missing.txt"
if box=$(wait_window lodwen-error 15); then
  pass "unopenable file shows the error box"
  no_window lodwen-notice || fail "notice shown for a failed run"
  clipboard_is <(printf 'kept text') && pass "clipboard unchanged" || fail "clipboard changed: $(clipboard)"
  press_ok "$box"
  if main=$(wait_window lodwen-main 10); then
    pass "settings window follows the error"
    # The failed case-insensitive run left the folded key in the entry, so
    # saving now writes it in upper case.
    click_at "$main" 110 106
    if notice=$(wait_window lodwen-notice 10); then
      press_ok "$notice"
      finished_with failed 0 || fail "no exit 0 after saving"
      if cmp -s "$SETTINGS" <(printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n'); then
        pass "folded key saved from the window"
      else
        fail "settings after the failed run:"; od -c "$SETTINGS" >&2
      fi
    else
      fail "no notice after pressing the settings button"
    fi
  else
    fail "no settings window after the error box"
  fi
else
  fail "no error box for an unopenable file; stderr: $(cat "$WORK/failed.err")"
fi
kill "$OWNER" 2>/dev/null

# --- 4. settings mode: type, tick, save ---------------------------------------
FRESH=$WORK/fresh-cfg # no settings file and no directory yet
start_lodwen settings "$FRESH"
if main=$(wait_window lodwen-main 15); then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "205,126,200,124" ] && pass "main window at 205,126, 200x124" ||
    fail "main window geometry $X,$Y $WIDTH x $HEIGHT"
  [ "$(xprop -id "$main" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "ロドウェン"' ] ||
    fail "caption: $(xprop -id "$main" _NET_WM_NAME)"
  xdotool windowfocus --sync "$main"
  click_at "$main" 100 18
  xdotool type --delay 30 'Find me 検索'
  click_at "$main" 43 40 # chkMOJI
  click_at "$main" 43 80 # chkCMT
  click_at "$main" 110 106 # Button1
  if notice=$(wait_window lodwen-notice 10); then
    pass "settings button shows its notice"
    [ ! -e "$FRESH/lodwen/lodwen.ini" ] && pass "nothing written before OK" || fail "written before OK"
    press_ok "$notice"
    finished_with settings 0 || fail "settings mode did not exit 0 after saving"
    if cmp -s "$FRESH/lodwen/lodwen.ini" <(printf '[main]\r\nkey=Find me 検索\r\nmoji=1\r\nline=0\r\ncmt=1\r\n'); then
      pass "settings file holds the four keys"
    else
      fail "settings file:"; od -c "$FRESH/lodwen/lodwen.ini" >&2
    fi
  else
    fail "no notice after pressing the settings button"
  fi
else
  fail "no settings window; stderr: $(cat "$WORK/settings.err")"
fi

# --- 5. closing the window changes nothing -------------------------------------
printf '; mine\r\n[other]\r\nx=1\r\n[main]\r\nkey=old\r\n' >"$SETTINGS"
cp "$SETTINGS" "$WORK/settings.before"
touch -d '2001-01-01' "$SETTINGS"
start_lodwen closing "$WORK/cfg"
if main=$(wait_window lodwen-main 15); then
  click_at "$main" 43 60 # chkLINE
  "$BUILD/lodwen_test_close_window" "$main"
  if finished_with closing 0; then pass "closing exits 0"; else fail "closing did not end the program"; fi
  cmp -s "$SETTINGS" "$WORK/settings.before" && [ "$(stat -c %Y "$SETTINGS")" = "$(date -d 2001-01-01 +%s)" ] &&
    pass "closing leaves the settings file alone" || fail "closing touched the settings file"
else
  fail "no settings window to close"
fi

# --- 6. a settings directory that cannot be written -----------------------------
# A file where the directory should be stops even root from writing there.
mkdir -p "$WORK/blocked"
printf 'not a directory' >"$WORK/blocked/lodwen"
start_lodwen blocked "$WORK/blocked"
if main=$(wait_window lodwen-main 15); then
  click_at "$main" 110 106
  if notice=$(wait_window lodwen-notice 10); then
    press_ok "$notice"
    if box=$(wait_window lodwen-error 10); then
      pass "unwritable settings give the error box"
      press_ok "$box"
      sleep 0.5
      window_with_role lodwen-main >/dev/null && [ ! -s "$WORK/blocked.result" ] &&
        pass "the window stays after the error" || fail "the program ended after the failed save"
      "$BUILD/lodwen_test_close_window" "$main"
      finished_with blocked 0 || fail "no exit 0 after closing"
    else
      fail "no error box for an unwritable settings directory"
    fi
  else
    fail "no notice after pressing the settings button"
  fi
  [ "$(cat "$WORK/blocked/lodwen")" = 'not a directory' ] || fail "the blocking file changed"
else
  fail "no settings window"
fi

# --- 7. no display: the reason on stderr, exit status 1 ------------------------
free=$(tr -d '\n' <"$WORK/display")
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for display in unset ":$free"; do
  for args in "" "$WORK/c.txt"; do
    if [ "$display" = unset ]; then
      env -u DISPLAY timeout 20 "$LODWEN" $args >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
    else
      DISPLAY=$display timeout 20 "$LODWEN" $args >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
    fi
    rc=$?
    if [ "$rc" -eq 1 ] && grep -q display "$WORK/nodisplay.err" && [ ! -s "$WORK/nodisplay.out" ]; then
      pass "no display ($display, args '${args:+file}'): exit 1, $(head -1 "$WORK/nodisplay.err")"
    else
      fail "no display ($display): rc=$rc stderr=$(cat "$WORK/nodisplay.err")"
    fi
  done
done

# --- 8. with a clipboard manager, the manager keeps the report ----------------------
printf '[main]\r\nkey=key\r\nmoji=1\r\ncmt=1\r\n' >"$SETTINGS"
"$BUILD/lodwen_test_clipboard_manager" >"$WORK/manager.out" 2>&1 &
MANAGER=$!
BACKGROUND+=("$MANAGER")
if wait_for 10 grep -qx ready "$WORK/manager.out"; then
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9akey\r\nc.txt\t2\txkeyx\r\n' >"$WORK/expected7"
  start_lodwen managed "$WORK/cfg" "$WORK/c.txt"
  if notice=$(wait_window lodwen-notice 15); then
    clipboard_is "$WORK/expected7" && pass "report on the clipboard (manager running)" ||
      fail "clipboard with a manager: $(clipboard | od -c | head -3)"
    [ -z "$(holders)" ] && pass "no holder while a manager runs" || fail "holder started: $(holders)"
    press_ok "$notice"
    finished_with managed 0 || fail "no exit 0 with a manager"
    clipboard_is "$WORK/expected7" && pass "the manager keeps the report after the exit" ||
      fail "report lost with a manager: $(clipboard | od -c | head -3)"
  else
    fail "no notice with a manager: $(cat "$WORK/managed.err")"
  fi
else
  fail "the test clipboard manager did not start: $(cat "$WORK/manager.out")"
fi
kill "$MANAGER" 2>/dev/null
wait "$MANAGER" 2>/dev/null

# --- 9. the installed program finds its holder -----------------------------------
PREFIX=$WORK/prefix
if cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null; then
  for f in bin/lodwen bin/lodwen-report libexec/lodwen/lodwen-clipboard-holder \
    share/applications/lodwen.desktop share/icons/hicolor/32x32/apps/lodwen.png \
    share/icons/hicolor/scalable/apps/lodwen.svg share/man/man1/lodwen.1 share/man/man1/lodwen-report.1; do
    [ -f "$PREFIX/$f" ] || fail "not installed: $f"
  done
  grep -qx 'Exec=lodwen %F' "$PREFIX/share/applications/lodwen.desktop" || fail "desktop entry Exec"
  printf '[main]\r\nkey=xkey\r\n' >"$SETTINGS"
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9axkey\r\nc.txt\t2\txkeyx\r\n' >"$WORK/expected8"
  LODWEN=$PREFIX/bin/lodwen start_lodwen installed "$WORK/cfg" "$WORK/c.txt"
  if notice=$(wait_window lodwen-notice 15); then
    press_ok "$notice"
    finished_with installed 0 || fail "installed lodwen did not exit 0"
    clipboard_is "$WORK/expected8" && pass "installed lodwen leaves the report on the clipboard" ||
      fail "installed lodwen: clipboard $(clipboard | od -c | head -3)"
  else
    fail "installed lodwen showed no notice: $(cat "$WORK/installed.err")"
  fi
  # Without its holder the clipboard cannot be taken: the error box, the
  # clipboard as it was, then the settings window.
  rm "$PREFIX/libexec/lodwen/lodwen-clipboard-holder"
  copy_by_another_client "kept again" || fail "another client could not copy (9): $(clipboard)"
  LODWEN=$PREFIX/bin/lodwen start_lodwen noholder "$WORK/cfg" "$WORK/c.txt"
  if box=$(wait_window lodwen-error 15); then
    pass "clipboard that cannot be taken gives the error box"
    no_window lodwen-notice || fail "notice shown although the clipboard was not taken"
    clipboard_is <(printf 'kept again') || fail "clipboard changed: $(clipboard)"
    press_ok "$box"
    if main=$(wait_window lodwen-main 10); then
      "$BUILD/lodwen_test_close_window" "$main"
      finished_with noholder 0 || fail "no exit 0 after closing"
    else
      fail "no settings window after the clipboard error"
    fi
  else
    fail "no error box without a holder"
  fi
  kill "$OWNER" 2>/dev/null
else
  fail "cmake --install"
fi

if [ "$FAILURES" -gt 0 ]; then
  echo "40-gtk: $FAILURES failure(s)"
  exit 1
fi
echo "40-gtk: all passed"
