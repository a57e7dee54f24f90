#!/usr/bin/env bash
# The desktop program on Wayland desktops, end to end, on headless
# compositors started here: sway with and without Xwayland, GNOME's
# compositor (mutter) and KWin, each driven through its driver in
# scripts/drivers/ (the session as nobody in wayland.sh, lodwen and its
# clipboard in lodwen.sh). wl-paste reads the Wayland side of the clipboard,
# xclip the X side; wtype (sway), mutter's remote-desktop keyboard and KWin's
# scripting stand in for the user.
#
# LODWEN_WAYLAND_SCREENSHOT=docs/wayland-settings.png redraws the
# documentation's picture of the settings window on sway.
# LODWEN_WAYLAND_SESSIONS="sway mutter kwin" (the default) chooses the
# desktops to run on.
# Many helpers here run only through wait_for, expect or background:
# shellcheck disable=SC2317
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin 45-wayland lodwen-wayland-test

{ need_core_packages && need_gtk_build_packages && need_packages \
  adwaita-icon-theme fonts-ipafont-gothic python3 sway xwayland wl-clipboard wtype grim xclip \
  x11-utils mutter dbus-daemon libglib2.0-bin python3-gi gir1.2-glib-2.0 \
  kwin-wayland; } ||
  die "packages installed"
build_preset gtk || die "gtk build"

BUILD=$LODWEN_ROOT/build/gtk
SCREENSHOT=${LODWEN_WAYLAND_SCREENSHOT:+$(realpath -m "$LODWEN_WAYLAND_SCREENSHOT")}

# Everything the unprivileged user runs, reads or writes lives under $U:
# the scratch directory itself stays root's.
U=$WORK/u
mkdir -p "$U/bin" "$U/home"
for program in lodwen lodwen-clipboard-holder lodwen-wayland-clipboard-holder; do
  cp "$BUILD/$program" "$U/bin/" || die "copy $program"
done
cp "$LODWEN_ROOT/tests/gtk/mutter_keyboard.py" "$LODWEN_ROOT/tests/gtk/gtk_paste.py" \
  "$LODWEN_ROOT/tests/gtk/focus_holder.py" "$U/"
chmod 711 "$WORK"
LODWEN=$U/bin/lodwen
WAYLAND_HOLDER=$U/bin/lodwen-wayland-clipboard-holder
X_HOLDER=$U/bin/lodwen-clipboard-holder

# shellcheck source=scripts/drivers/lodwen.sh
source "$LODWEN_ROOT/scripts/drivers/lodwen.sh"
# shellcheck source=scripts/drivers/wayland.sh
source "$LODWEN_ROOT/scripts/drivers/wayland.sh"
# shellcheck source=scripts/drivers/sway.sh
source "$LODWEN_ROOT/scripts/drivers/sway.sh"
# shellcheck source=scripts/drivers/mutter.sh
source "$LODWEN_ROOT/scripts/drivers/mutter.sh"
# shellcheck source=scripts/drivers/kwin.sh
source "$LODWEN_ROOT/scripts/drivers/kwin.sh"
# shellcheck source=scripts/settings_window.sh
source "$LODWEN_ROOT/scripts/settings_window.sh"
load_settings_window "$BUILD/tests/lodwen-print-settings-window" || die "the settings window's table"
on_cleanup wayland_cleanup

# --- the inputs and the expected reports -----------------------------------------
batch_inputs "$U" # and $WORK/expected1, their report under SETTINGS1
# A report of several megabytes.
awk -v big="$U/big.txt" 'BEGIN {
  printf "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9aKEY\r\n"
  for (i = 1; i <= 120000; i++) {
    printf "line %d with the key and some more text\n", i > big
    printf "big.txt\t%d\tline %d with the key and some more text\r\n", i, i
  }
}' >"$WORK/expected-big"
# Reports of 16 MiB and about 100 MB, Japanese in every line, for GNOME's
# compositor, which keeps only a few megabytes of what a client that has gone
# served.
for lines in 216000 1280000; do
  awk -v big="$U/large-$lines.txt" -v n=$lines 'BEGIN {
    printf "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9aKEY\r\n"
    for (i = 1; i <= n; i++) {
      printf "行 %d の日本語 with the key, 検索の結果\n", i > big
      printf "large-%d.txt\t%d\t行 %d の日本語 with the key, 検索の結果\r\n", n, i, i
    }
  }' >"$WORK/expected-large-$lines"
done
chown -R nobody:nogroup "$U"

SESSIONS=${LODWEN_WAYLAND_SESSIONS:-sway mutter kwin}
wanted() { [[ " $SESSIONS " == *" $1 "* ]]; }

# --- the batch run, on every desktop ------------------------------------------------

# A batch run over the two files on DESKTOP, whose driver tells when the
# notice shows (DESKTOP_notice_shows) and dismisses it as a user would
# (DESKTOP_dismiss_notice): the report on the clipboard while the notice
# shows and after the exit, the settings left alone, another program's copy
# replacing it, and a holder of ours serving it (holder) or, where the
# compositor has no data-control protocol, none staying (no-holder). Where
# the desktop's windows can be read (sway) the notice's window is checked
# too, and with Xwayland the X side of the clipboard.
batch_run_on() { # DESKTOP holder|no-holder
  local desktop=$1 holder=$2 cfg status
  cfg=$(settings_dir "cfg-batch-$SESSION" "$SETTINGS1")
  start_lodwen "batch-$SESSION" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if ! "${desktop}_notice_shows"; then
    fail "$SESSION: batch run shows its notice" "stderr: $(cat "$WORK/batch-$SESSION.err")" \
      "$(declare -F "${desktop}_describe" >/dev/null && "${desktop}_describe")"
    return
  fi
  if [ "$desktop" = sway ]; then
    pass "$SESSION: batch run shows its notice, a Wayland window"
    check "$SESSION: the notice has the keyboard focus" "$(window_field lodwen 4)" True
  fi
  check_file "$SESSION: report for Wayland programs while the notice shows" <(wl_clipboard) "$WORK/expected1"
  if [ "$desktop" = sway ]; then
    # STRING is Latin-1, which this Japanese report has no form in.
    check "$SESSION: the text types offered, no STRING for a Japanese report" \
      "$(as_user timeout 5 wl-paste -l | sort | tr '\n' ' ')" "TEXT UTF8_STRING text/plain text/plain;charset=utf-8 "
    check "$SESSION: no main window during a batch run" "$(sway_window ロドウェン)" ""
  fi
  if [ -n "$XDISPLAY" ]; then
    x_paste "$WORK/xread"
    check_file "$SESSION: report for X programs while the notice shows" "$WORK/xread" "$WORK/expected1"
  fi
  if [ "$holder" = holder ]; then
    check "$SESSION: one Wayland holder serves it" "$(wayland_holders | wc -l)" 1
  else
    check "$SESSION: without data-control no holder stays" "$(wayland_holders)" ""
  fi
  "${desktop}_dismiss_notice"
  check "$SESSION: the notice dismissed, the run ends with 0, \$(...) returns" \
    "$(exit_status "batch-$SESSION")" 0
  check_file "$SESSION: report for Wayland programs after the exit" <(wl_clipboard) "$WORK/expected1"
  if [ -n "$XDISPLAY" ]; then
    x_paste "$WORK/xread"
    check_file "$SESSION: report for X programs after the exit" "$WORK/xread" "$WORK/expected1"
    x_paste "$WORK/xread" TEXT
    check_file "$SESSION: the same bytes for X programs as TEXT" "$WORK/xread" "$WORK/expected1"
    x_paste "$WORK/xread" STRING
    status=$?
    check "$SESSION: X programs asking for the Japanese report as STRING are refused" \
      "$(cat "$WORK/xread")status=$status" "status=1"
  fi
  check_file "$SESSION: the batch run left the settings alone" "$cfg/lodwen/lodwen.ini" <(printf "$SETTINGS1")

  copy_by_another_program "other text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  check "$SESSION: another program's copy replaces it" "$(wl_clipboard)" "other text"
  [ "$holder" = holder ] &&
    expect "$SESSION: the holder ends when another program copies" wait_for 10 no_wayland_holders
  if [ -n "$XDISPLAY" ]; then
    x_paste "$WORK/xread"
    check "$SESSION: X programs see the other copy" "$(cat "$WORK/xread")" "other text"
  fi
  stop "$OWNER"
}

# --- scenarios on sway ------------------------------------------------------------

# STRING, X11's Latin-1 type, by the text held: offered only where every
# character has a Latin-1 form, and then served in it, to Wayland programs
# and through Xwayland to X programs; the UTF-8 types as they are. Each row:
# its name, the text (a printf format), its Latin-1 form or "refused".
string_type_on_sway() {
  local name text latin1 offered status p
  while IFS='|' read -r name text latin1; do
    # shellcheck disable=SC2059 # the texts are written as formats
    printf "$text" >"$U/held"
    if ! wayland_hold "$U/held"; then
      fail "$SESSION: $name: the holder serves it" "holders: $(wayland_holders)"
      continue
    fi
    offered="TEXT UTF8_STRING text/plain text/plain;charset=utf-8 "
    [ "$latin1" = refused ] || offered="STRING $offered"
    check "$SESSION: $name: the text types offered" "$(as_user timeout 5 wl-paste -l | sort | tr '\n' ' ')" \
      "$offered"
    check_file "$SESSION: $name: UTF-8 for Wayland programs" <(wl_clipboard) "$U/held"
    x_paste "$WORK/xread" TEXT
    check_file "$SESSION: $name: UTF-8 for X programs as TEXT" "$WORK/xread" "$U/held"
    if [ "$latin1" = refused ]; then
      check "$SESSION: $name: a Wayland program asking for STRING is refused" \
        "$(in_session timeout 5 wl-paste -n -t STRING 2>/dev/null)status=$?" "status=1"
      x_paste "$WORK/xread" STRING
      status=$?
      check "$SESSION: $name: an X program asking for STRING is refused" \
        "$(cat "$WORK/xread")status=$status" "status=1"
    else
      # shellcheck disable=SC2059
      check_file "$SESSION: $name: Latin-1 for a Wayland program asking for STRING" \
        <(in_session timeout 5 wl-paste -n -t STRING) <(printf "$latin1")
      x_paste "$WORK/xread" STRING
      # shellcheck disable=SC2059
      check_file "$SESSION: $name: Latin-1 for an X program asking for STRING" "$WORK/xread" \
        <(printf "$latin1")
    fi
  done <<'TEXTS'
ASCII, its own Latin-1 form|plain.txt\t1\tplain KEY\r\n|plain.txt\t1\tplain KEY\r\n
é|caf\xc3\xa9.txt\t1\tcaf\xc3\xa9 KEY\r\n|caf\xe9.txt\t1\tcaf\xe9 KEY\r\n
U+0080 and U+00FF, Latin-1's ends|\xc2\x80 KEY \xc3\xbf\r\n|\x80 KEY \xff\r\n
U+0100, just past Latin-1|KEY \xc4\x80\r\n|refused
Latin-1 then Japanese|caf\xc3\xa9 KEY 日本\r\n|refused
TEXTS
  for p in $(wayland_holders); do kill "$p"; done
  wait_for 10 no_wayland_holders
}

# Several megabytes go through whole.
large_report_on_sway() {
  local cfg
  cfg=$(settings_dir "cfg-big-$SESSION" '[main]\r\nkey=KEY\r\n')
  start_lodwen "big-$SESSION" "$cfg" "$U/big.txt"
  if wait_window lodwen xdg_shell 30; then
    CLIPBOARD_WAIT=30 check_file "$SESSION: a report of $(stat -c %s "$WORK/expected-big") bytes, whole" \
      <(CLIPBOARD_WAIT=30 wl_clipboard) "$WORK/expected-big"
    keys -k Return
    check "$SESSION: the large run ends with 0" "$(exit_status "big-$SESSION")" 0
    check_file "$SESSION: the large report after the exit" <(CLIPBOARD_WAIT=30 wl_clipboard) "$WORK/expected-big"
  else
    fail "$SESSION: a report of $(stat -c %s "$WORK/expected-big") bytes, whole" "no notice: $(cat "$WORK/big-$SESSION.err")"
  fi
}

# A busy reader, 64 KiB every 50 ms, is still reading a report of many
# megabytes when another program copies: the paste under way goes on to the
# end, later readers get the new copy, and the holder leaves once it is done.
slow_paste_on_sway() {
  local cfg expected=$WORK/expected-large-216000 reader
  cfg=$(settings_dir "cfg-slow-$SESSION" '[main]\r\nkey=KEY\r\n')
  start_lodwen "slow-$SESSION" "$cfg" "$U/large-216000.txt"
  if ! wait_window lodwen xdg_shell 30; then
    fail "$SESSION: the run before a slow paste shows its notice" "stderr: $(cat "$WORK/slow-$SESSION.err")"
    return
  fi
  keys -k Return
  check "$SESSION: the run before a slow paste ends with 0" "$(exit_status "slow-$SESSION")" 0
  user_background -- sh -c "timeout 120 wl-paste -n -t 'text/plain;charset=utf-8' | python3 -c '
import sys, time
while True:
    chunk = sys.stdin.buffer.read(65536)
    if not chunk:
        break
    sys.stdout.buffer.write(chunk)
    time.sleep(0.05)'" >"$WORK/slow-paste.out" 2>"$WORK/slow-paste.err"
  reader=$!
  sleep 1
  copy_by_another_program "copied meanwhile" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  wait "$reader"
  check_file "$SESSION: a slow paste outlives another program's copy: the report whole" \
    "$WORK/slow-paste.out" "$expected"
  expect "$SESSION: the holder ends once the slow paste is done" wait_for 10 no_wayland_holders
  stop "$OWNER"
}

# A file that cannot be opened: the error box, the clipboard as it was, no
# holder; then the settings window, used with the keyboard alone.
file_error_on_sway() {
  local cfg
  cfg=$(settings_dir "cfg-error-$SESSION" '[main]\r\nkey=key\r\nmoji=0\r\nline=1\r\ncmt=0\r\n')
  copy_by_another_program "kept text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  start_lodwen "error-$SESSION" "$cfg" "$U/c.txt" "$U/missing.txt"
  if ! wait_window lodwen; then
    fail "$SESSION: an unopenable file shows the error box" "stderr: $(cat "$WORK/error-$SESSION.err")"
    stop "$OWNER"
    return
  fi
  pass "$SESSION: an unopenable file shows the error box"
  check "$SESSION: the clipboard keeps what it held" "$(wl_clipboard)" "kept text"
  check "$SESSION: no holder for a failed run" "$(wayland_holders)" ""
  keys -k Return
  if wait_window ロドウェン; then
    pass "$SESSION: the settings window follows the error box"
    # The case-insensitive run upper-cased the key it held; the settings
    # button, tabbed to from the key, saves it so.
    # shellcheck disable=SC2046 # one word a line
    keys $(tab_keys txtKEY Button1) -k Return
    if wait_window lodwen xdg_shell 10; then
      keys -k Return
      check "$SESSION: saving after the error ends with 0" "$(exit_status "error-$SESSION")" 0
      check_file "$SESSION: the folded key saved from the window" "$cfg/lodwen/lodwen.ini" \
        <(printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n')
    else
      fail "$SESSION: saving after the error ends with 0" "no notice after the settings button"
    fi
  else
    fail "$SESSION: the settings window follows the error box" "windows: $(sway_windows)"
  fi
  check "$SESSION: the clipboard still keeps what it held" "$(wl_clipboard)" "kept text"
  stop "$OWNER"
}

# The settings window: a key typed (with Japanese), two boxes ticked, saved.
settings_on_sway() {
  local cfg=$U/cfg-fresh-$SESSION # no settings file and no directory yet
  start_lodwen "settings-$SESSION" "$cfg"
  if ! wait_window ロドウェン; then
    fail "$SESSION: the settings window opens" "stderr: $(cat "$WORK/settings-$SESSION.err")"
    return
  fi
  pass "$SESSION: the settings window opens"
  check "$SESSION: its client area is 200x124" "$(window_field ロドウェン 5 | cut -d' ' -f3-)" "200 124"
  keys 'Find me 検索'
  # shellcheck disable=SC2046 # one word a line
  keys $(tab_keys txtKEY chkMOJI) -k space $(tab_keys chkMOJI chkCMT) -k space
  if [ -n "$SCREENSHOT" ]; then
    sleep 0.5 # the last tick drawn
    local frame
    frame=$(window_field ロドウェン 6)
    read -r fx fy fw fh <<<"$frame"
    if as_user grim -g "$fx,$fy ${fw}x$fh" - >"$WORK/settings.png" && [ -s "$WORK/settings.png" ]; then
      cp "$WORK/settings.png" "$SCREENSHOT" && echo "screenshot: $SCREENSHOT"
    else
      fail "$SESSION: screenshot of the settings window"
    fi
  fi
  # shellcheck disable=SC2046
  keys $(tab_keys chkCMT Button1) -k Return
  if wait_window lodwen xdg_shell 10; then
    pass "$SESSION: the settings button shows its notice"
    expect "$SESSION: nothing written before OK" test ! -e "$cfg/lodwen/lodwen.ini"
    keys -k Return
    check "$SESSION: settings mode ends with 0 after saving" "$(exit_status "settings-$SESSION")" 0
    check_file "$SESSION: the settings file holds the typed key and ticks" "$cfg/lodwen/lodwen.ini" \
      <(printf '[main]\r\nkey=Find me 検索\r\nmoji=1\r\nline=0\r\ncmt=1\r\n')
  else
    fail "$SESSION: the settings button shows its notice" "windows: $(sway_windows)"
  fi
}

# The installed tree: lodwen finds its Wayland holder in libexec/lodwen.
installed_on_sway() {
  local prefix=$U/prefix cfg p
  if ! cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
    fail "$SESSION: the installed lodwen uses the installed holder" "$(cat "$WORK/install.log")"
    return
  fi
  chown -R nobody:nogroup "$prefix"
  expect "$SESSION: the Wayland holder is installed beside the X one" \
    test -x "$prefix/libexec/lodwen/lodwen-wayland-clipboard-holder" -a \
    -x "$prefix/libexec/lodwen/lodwen-clipboard-holder"
  cfg=$(settings_dir "cfg-installed-$SESSION" "$SETTINGS1")
  LODWEN=$prefix/bin/lodwen start_lodwen "installed-$SESSION" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if wait_window lodwen; then
    check "$SESSION: the installed lodwen uses the installed holder" \
      "$(pids_running "$prefix/libexec/lodwen/lodwen-wayland-clipboard-holder" "$WAYLAND" | wc -l)" 1
    keys -k Return
    check "$SESSION: the installed lodwen ends with 0" "$(exit_status "installed-$SESSION")" 0
    check_file "$SESSION: the installed lodwen leaves the report" <(wl_clipboard) "$WORK/expected1"
  else
    fail "$SESSION: the installed lodwen uses the installed holder" "no notice: $(cat "$WORK/installed-$SESSION.err")"
  fi
  for p in $(pids_running "$prefix/libexec/lodwen/lodwen-wayland-clipboard-holder"); do kill "$p"; done
}

# GDK falls back to X11 (Xwayland) when the Wayland display cannot be used.
# The X window manager of wlroots owns CLIPBOARD_MANAGER and says yes to
# SAVE_TARGETS but keeps nothing, so the X holder keeps the report after the
# exit.
x11_fallback_on_sway() {
  local cfg
  cfg=$(settings_dir "cfg-x11-$SESSION" "$SETTINGS1")
  RUN_ENV=(WAYLAND_DISPLAY=no-such-display)
  start_lodwen "x11-$SESSION" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  RUN_ENV=()
  if ! wait_window lodwen xwayland; then
    fail "$SESSION: without a usable Wayland display, an X11 window" "windows: $(sway_windows)" \
      "stderr: $(cat "$WORK/x11-$SESSION.err")"
    return
  fi
  pass "$SESSION: without a usable Wayland display, an X11 window"
  # The notice is the focused X window: X programs may read.
  check_file "$SESSION (X11): report for X programs while the notice shows" <(x_clipboard) "$WORK/expected1"
  keys -k Return
  # Xwayland may take the first key after a new keymap for the keymap's
  # change alone; a second Return reaches the notice then.
  wait_for 3 test -s "$WORK/x11-$SESSION.result" || keys -k Return
  check "$SESSION (X11): OK ends the run with 0" "$(exit_status "x11-$SESSION")" 0
  check "$SESSION (X11): a manager that keeps nothing leaves the report to the X holder" \
    "$(x_holders | wc -l)" 1
  x_paste "$WORK/xread"
  check_file "$SESSION (X11): report for X programs after the exit" "$WORK/xread" "$WORK/expected1"
  printf 'x copy' >"$U/xcopy"
  user_background -- xclip -quiet -selection clipboard -i "$U/xcopy" >/dev/null 2>&1
  local xcopy=$!
  expect "$SESSION (X11): the X holder ends when an X program copies" wait_for 10 no_x_holders
  stop "$xcopy"
}

# GDK_BACKEND=x11 on a Wayland desktop: the program's windows are X11 ones,
# but the report still goes to the Wayland holder, which serves both sides.
x11_backend_on_sway() {
  local cfg p
  cfg=$(settings_dir "cfg-gdk-x11-$SESSION" "$SETTINGS1")
  RUN_ENV=(GDK_BACKEND=x11)
  start_lodwen "gdk-x11-$SESSION" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  RUN_ENV=()
  if ! wait_window lodwen xwayland; then
    fail "$SESSION (GDK_BACKEND=x11): the notice, an X11 window" "windows: $(sway_windows)"
    return
  fi
  pass "$SESSION (GDK_BACKEND=x11): the notice, an X11 window"
  check "$SESSION (GDK_BACKEND=x11): the Wayland holder serves the report" "$(wayland_holders | wc -l)" 1
  keys -k Return
  wait_for 3 test -s "$WORK/gdk-x11-$SESSION.result" || keys -k Return
  check "$SESSION (GDK_BACKEND=x11): OK ends the run with 0" "$(exit_status "gdk-x11-$SESSION")" 0
  check_file "$SESSION (GDK_BACKEND=x11): report for Wayland programs after the exit" <(wl_clipboard) \
    "$WORK/expected1"
  x_paste "$WORK/xread"
  check_file "$SESSION (GDK_BACKEND=x11): report for X programs after the exit" "$WORK/xread" \
    "$WORK/expected1"
  for p in $(wayland_holders); do kill "$p"; done
}

# Long runs search one file of 74 MB (the key on its last line) named many
# times: each name is searched in full. long_names N: its name N times, one
# a line; the file is made once.
LONG_SETTINGS='[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n'
long_names() {
  local i
  [ -e "$U/long.txt" ] || {
    awk 'BEGIN { for (i = 0; i < 2000000; i++) printf "filler line %07d without the word\n", i
      print "has KEY here" }' >"$U/long.txt"
    chown nobody:nogroup "$U/long.txt"
  }
  for ((i = 0; i < $1; i++)); do printf '%s\n' "$U/long.txt"; done
}

# A long run shows its progress window, with the focus; Escape stops it at
# once: exit status 2, no notice, the clipboard as another program left it.
long_run_on_sway() {
  local cfg names
  cfg=$(settings_dir "cfg-long-$SESSION" "$LONG_SETTINGS")
  mapfile -t names < <(long_names 1000)
  copy_by_another_program "kept while stopped" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  start_lodwen "long-$SESSION" "$cfg" "${names[@]}"
  if wait_window lodwen xdg_shell 20; then
    pass "$SESSION: a long run shows its progress window"
    check "$SESSION: the progress window has the keyboard focus" "$(window_field lodwen 4)" True
    keys -k Escape
    if wait_for 3 test -s "$WORK/long-$SESSION.result"; then
      check "$SESSION: Escape stops the run: exit status 2" "$(exit_status "long-$SESSION")" 2
    else
      fail "$SESSION: Escape stops the run within 3 s" "still running"
    fi
    expect "$SESSION: no notice after the stop" no_window lodwen
    check "$SESSION: the clipboard kept" "$(wl_clipboard)" "kept while stopped"
  else
    fail "$SESSION: a long run shows its progress window" "stderr: $(cat "$WORK/long-$SESSION.err")"
  fi
  stop "$OWNER"
}

# --- scenarios on GNOME's compositor ----------------------------------------------

# The run's process that serves the report after the run has ended (none,
# one, or more where runs pile up).
lodwen_processes() { pids_running "$LODWEN"; }
no_lodwen_processes() { [ -z "$(lodwen_processes)" ]; }
# The clipboard begins with FILE's first kilobyte: the report is set, read
# without copying all of a large one.
clipboard_starts_as() { cmp -s <(in_session timeout 5 wl-paste -n -t 'text/plain;charset=utf-8' 2>/dev/null | head -c 1024) <(head -c 1024 "$1"); }
# The same, polled as clipboard_becomes does: each read takes the focus.
report_set_within() { # SECONDS FILE
  local deadline=$((SECONDS + $1))
  while sleep "$POLL_PAUSE"; do
    clipboard_starts_as "$2" && return 0
    [ "$SECONDS" -gt "$deadline" ] && return 1
  done
}
# A GTK 3 program's paste; GTK gives text/plain with LF line ends.
gtk_paste() { in_session timeout "${CLIPBOARD_WAIT:-60}" /usr/bin/python3 "$U/gtk_paste.py"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Reports far beyond what GNOME keeps of a client that has gone stay whole
# after the run has ended: read by wl-paste and by a GTK 3 program, the run's
# $(...) returning when the notice is dismissed, one process serving it
# (the second run's replacing the first's), and that one idle.
large_reports_outlive_run_on_mutter() {
  local lines cfg expected size started ended pid before
  copy_by_another_program "old text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  for lines in 216000 1280000; do
    expected=$WORK/expected-large-$lines
    size=$(stat -c %s "$expected")
    cfg=$(settings_dir "cfg-large-$lines" '[main]\r\nkey=KEY\r\n')
    start_lodwen "large-$lines" "$cfg" "$U/large-$lines.txt"
    if ! report_set_within 120 "$expected"; then
      fail "$SESSION: a report of $size bytes shows its notice" "stderr: $(cat "$WORK/large-$lines.err")"
      continue
    fi
    started=$(date +%s%N)
    mutter_dismiss_notice
    wait_for 20 test -s "$WORK/large-$lines.result"
    ended=$(date +%s%N)
    check "$SESSION: the $size-byte run ends with 0 when dismissed, \$(...) returns" \
      "$(exit_status "large-$lines")" 0
    echo "measure: $SESSION: the notice's OK (key sent) to the run's end: $(((ended - started) / 1000000)) ms"
    check "$SESSION: after the $size-byte run, one process of ours serves it" "$(lodwen_processes | wc -l)" 1
    CLIPBOARD_WAIT=120 check_file "$SESSION: a report of $size bytes read whole by wl-paste after the exit" \
      <(CLIPBOARD_WAIT=120 wl_clipboard) "$expected"
    check_file "$SESSION: a report of $size bytes read whole by a GTK 3 program after the exit" \
      <(gtk_paste) <(tr -d '\r' <"$expected")
    pid=$(lodwen_processes | head -n 1)
    if [ -n "$pid" ]; then
      before=$(cpu_ticks "$pid")
      sleep 3
      check "$SESSION: the serving process uses no CPU while it waits" "$(cpu_ticks "$pid")" "$before"
      check "$SESSION: the serving process has no terminal and its own session" \
        "$(ps -o tty=,sid= -p "$pid" | awk -v p="$pid" '{ print $1, ($2 == p) }')" "? 1"
    fi
  done
  stop "$OWNER"
}

# Another program's copy ends the process that served the report.
replaced_by_a_copy_on_mutter() {
  local cfg
  cfg=$(settings_dir "cfg-replaced" "$SETTINGS1")
  start_lodwen "replaced" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if ! mutter_notice_shows; then
    fail "$SESSION: the run before another copy shows its notice" "stderr: $(cat "$WORK/replaced.err")"
    return
  fi
  mutter_dismiss_notice
  check "$SESSION: the run before another copy ends with 0" "$(exit_status replaced)" 0
  check "$SESSION: one process of ours serves the report" "$(lodwen_processes | wc -l)" 1
  copy_by_another_program "newer text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  expect "$SESSION: another program's copy ends the process that served the report" \
    wait_for 10 no_lodwen_processes
  check "$SESSION: the other program's copy is the clipboard's" "$(wl_clipboard)" "newer text"
  stop "$OWNER"
}

# A launch while the user works in another program's window, which has the
# focus: the notice sets the clipboard only with the focus, so until it has
# it the clipboard keeps the old text (and the notice says nothing); once
# the other window goes, the notice gets the focus and the report is set.
# Whether mutter gives a new window the focus here is its own choice: the
# other window says when it loses it, and the clipboard is read only then or
# after a wait, since each read takes the focus a moment.
unfocused_launch_on_mutter() {
  local cfg holder
  copy_by_another_program "old text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  user_background -- /usr/bin/python3 "$U/focus_holder.py" >"$WORK/focus-holder.out" 2>&1
  holder=$!
  if ! wait_for 15 grep -qx in "$WORK/focus-holder.out"; then
    fail "$SESSION: another program's window has the focus" "$(cat "$WORK/focus-holder.out")"
    stop "$holder" "$OWNER"
    return
  fi
  cfg=$(settings_dir "cfg-unfocused" "$SETTINGS1")
  start_lodwen "unfocused" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if wait_for 8 grep -qx out "$WORK/focus-holder.out"; then
    echo "note: $SESSION: the notice took the focus from the window in use"
    expect "$SESSION: the notice that took the focus set the report" \
      clipboard_becomes "$WORK/expected1" 10
  else
    echo "note: $SESSION: the notice showed without the focus"
    check "$SESSION: without the focus the clipboard keeps the old text" "$(wl_clipboard)" "old text"
    stop "$holder"
    expect "$SESSION: once the notice has the focus it sets the report" \
      clipboard_becomes "$WORK/expected1" 15
  fi
  mutter_dismiss_notice
  check "$SESSION: the unfocused launch ends with 0" "$(exit_status unfocused)" 0
  check_file "$SESSION: the unfocused launch's report after the exit" <(wl_clipboard) "$WORK/expected1"
  stop "$holder" "$OWNER"
}

# Long runs on GNOME's compositor: the progress window takes the focus, and
# the notice that follows it still has it, so a run left to finish sets its
# report; Escape stops a run (exit status 2, the other program's text kept).
# There is no window list to read here: the progress window shows 0.7 s
# into a run, so the key goes well after that.
long_runs_on_mutter() {
  local cfg i finish stopped
  cfg=$(settings_dir "cfg-long-mutter" "$LONG_SETTINGS")
  mapfile -t finish < <(long_names 300)
  mapfile -t stopped < <(long_names 1000)
  {
    printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9aKEY\r\n'
    for ((i = 0; i < 300; i++)); do printf 'long.txt\t1\r\n'; done
  } >"$WORK/expected-long"
  copy_by_another_program "old text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  start_lodwen long-finish "$cfg" "${finish[@]}"
  if clipboard_becomes "$WORK/expected-long" 120; then
    pass "$SESSION: a long run left to finish sets its report after its progress window"
    mutter_dismiss_notice
    check "$SESSION: the finished long run ends with 0" "$(exit_status long-finish 20)" 0
  else
    fail "$SESSION: a long run left to finish sets its report after its progress window" \
      "stderr: $(cat "$WORK/long-finish.err")"
  fi
  stop "$OWNER"

  copy_by_another_program "kept while stopped" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  start_lodwen long-stop "$cfg" "${stopped[@]}"
  sleep 4
  mutter_key ff1b # Escape
  check "$SESSION: Escape stops a long run: exit status 2" "$(exit_status long-stop 5)" 2
  check "$SESSION: the clipboard kept after the stop" "$(wl_clipboard)" "kept while stopped"
  stop "$OWNER"
}

# The serving process ends with the session: the compositor's connection
# closes.
ends_with_session_on_mutter() {
  local cfg
  cfg=$(settings_dir "cfg-session" "$SETTINGS1")
  start_lodwen "session" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if ! mutter_notice_shows; then
    fail "$SESSION: the run before the session ends shows its notice" "stderr: $(cat "$WORK/session.err")"
    return
  fi
  mutter_dismiss_notice
  check "$SESSION: the run before the session ends ends with 0" "$(exit_status session)" 0
  if [ -z "$(lodwen_processes)" ]; then
    fail "$SESSION: a process of ours serves the report until the session ends" "none runs"
    return
  fi
  end_inner
  expect "$SESSION: the serving process ends with the session" wait_for 10 no_lodwen_processes
}

# --- the sessions ----------------------------------------------------------------------

wanted sway && section "sway with Xwayland"
if ! wanted sway; then
  :
elif start_sway xwayland; then
  batch_run_on sway holder
  string_type_on_sway
  file_error_on_sway
  settings_on_sway
  x11_fallback_on_sway
  x11_backend_on_sway
else
  fail "sway with Xwayland starts" "$(tail -20 "$WORK/$SESSION.log")"
fi
stop_session

wanted sway && section "sway without Xwayland"
if ! wanted sway; then
  :
elif start_sway no-xwayland; then
  batch_run_on sway holder
  large_report_on_sway
  slow_paste_on_sway
  file_error_on_sway
  SCREENSHOT="" settings_on_sway
  installed_on_sway
  long_run_on_sway
else
  fail "sway without Xwayland starts" "$(tail -20 "$WORK/$SESSION.log")"
fi
stop_session

wanted mutter && section "GNOME's compositor (mutter 43): no data-control protocol"
if ! wanted mutter; then
  :
elif start_mutter; then
  batch_run_on mutter no-holder
  large_reports_outlive_run_on_mutter
  replaced_by_a_copy_on_mutter
  unfocused_launch_on_mutter
  long_runs_on_mutter
  ends_with_session_on_mutter
else
  fail "mutter starts" "$(tail -20 "$WORK/$SESSION.log")" "$(cat "$WORK/mutter-keys.out" 2>/dev/null)"
fi
stop_session

wanted kwin && section "KWin (5.27): wlr-data-control"
if ! wanted kwin; then
  :
elif start_kwin; then
  batch_run_on kwin holder
else
  fail "KWin starts" "$(tail -20 "$WORK/$SESSION.log")"
fi
stop_session

finish
