#!/usr/bin/env bash
# The desktop program on Wayland desktops, end to end, on headless
# compositors started here: sway with and without Xwayland, GNOME's
# compositor (mutter) and KWin. Compositors refuse to run as root, so each
# runs as nobody with its own runtime directory, and lodwen and every program
# that reads or sets the clipboard run as nobody in that session too.
# wl-paste reads the Wayland side of the clipboard, xclip the X side; wtype
# (sway), mutter's remote-desktop keyboard and KWin's scripting stand in for
# the user. Also here: X11 clipboard managers that will not keep the report
# (on Xvfb), and no display at all.
#
# LODWEN_WAYLAND_SCREENSHOT=docs/wayland-settings.png redraws the
# documentation's picture of the settings window on sway.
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
  x11-utils xvfb xdotool mutter dbus-daemon libglib2.0-bin python3-gi gir1.2-glib-2.0 \
  kwin-wayland; } ||
  die "packages installed"
build_preset gtk || die "gtk build"

BUILD=$LODWEN_ROOT/build/gtk
SCREENSHOT=${LODWEN_WAYLAND_SCREENSHOT:+$(realpath -m "$LODWEN_WAYLAND_SCREENSHOT")}

# Everything the unprivileged user runs, reads or writes lives under $U:
# the scratch directory itself stays root's.
U=$WORK/u
mkdir -p "$U/bin" "$U/home"
for program in lodwen lodwen-clipboard-holder lodwen-wayland-clipboard-holder \
  lodwen_test_clipboard_manager; do
  cp "$BUILD/$program" "$U/bin/" || die "copy $program"
done
cp "$LODWEN_ROOT/tests/gtk/mutter_keyboard.py" "$U/"
chmod 711 "$WORK"
LODWEN=$U/bin/lodwen
WAYLAND_HOLDER=$U/bin/lodwen-wayland-clipboard-holder
X_HOLDER=$U/bin/lodwen-clipboard-holder

# --- processes ----------------------------------------------------------------

# The holders detach, so they are found by their executables and display
# (pids_running, from the harness).
wayland_holders() { pids_running "$WAYLAND_HOLDER" "$WAYLAND"; }
no_wayland_holders() { [ -z "$(wayland_holders)" ]; }
x_holders() { pids_running "$X_HOLDER" "$XDISPLAY"; }
no_x_holders() { [ -z "$(x_holders)" ]; }

# Compositors started through dbus-run-session are not this shell's jobs:
# their ids and executables, to end them by.
INNER=()
end_inner() {
  local entry pid exe
  for entry in "${INNER[@]}"; do
    pid=${entry%%:*} exe=${entry#*:}
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] && kill "$pid" 2>/dev/null
  done
  INNER=()
}
wayland_cleanup() {
  local p
  for p in $(pids_running "$LODWEN") $(pids_running "$WAYLAND_HOLDER") $(pids_running "$X_HOLDER"); do
    kill "$p" 2>/dev/null
  done
  end_inner
  [ -n "$BUS_RUNNER" ] && wait_for 10 ended "$BUS_RUNNER"
  exec 7>&- 2>/dev/null
  # Whatever still runs in one of our sessions (a bus whose runner was ended
  # first, say): its runtime directory is ours alone.
  for p in /proc/[0-9]*; do
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -q "^XDG_RUNTIME_DIR=$U/" && kill "${p#/proc/}" 2>/dev/null
  done
}
on_cleanup wayland_cleanup

# --- the session ----------------------------------------------------------------

RUNTIME=      # the session's XDG_RUNTIME_DIR
WAYLAND=      # its Wayland display
XDISPLAY=     # its X display (Xwayland), if any
SESSION=      # what to call it in check names
SESSION_PIDS=()

# Commands run as nobody in the current session: a clean environment with
# the session's displays and nothing of root's. AS_USER is the command's
# prefix; background gets it spelled out, so that the id it keeps is the
# command's own (a shell function run in the background would be a shell
# of its own, and ending it would leave the command running).
AS_USER=()
user_prefix() {
  AS_USER=(env -i PATH=/usr/bin:/bin HOME="$U/home" LANG=C.UTF-8 NO_AT_BRIDGE=1)
  [ -n "$RUNTIME" ] && AS_USER+=(XDG_RUNTIME_DIR="$RUNTIME")
  [ -n "$WAYLAND" ] && AS_USER+=(WAYLAND_DISPLAY="$WAYLAND")
  [ -n "$XDISPLAY" ] && AS_USER+=(DISPLAY="$XDISPLAY")
  AS_USER+=("$@" setpriv --reuid=nobody --regid=nogroup --clear-groups --)
}
as_user() {
  user_prefix
  "${AS_USER[@]}" "$@"
}
user_background() { # [VARIABLE=VALUE...] -- COMMAND...
  local variables=()
  while [ "$1" != -- ]; do
    variables+=("$1")
    shift
  done
  shift
  user_prefix "${variables[@]}"
  background "${AS_USER[@]}" "$@"
}

new_runtime() {
  RUNTIME=$U/run-$1
  mkdir -p "$RUNTIME"
  chown nobody:nogroup "$RUNTIME"
  chmod 700 "$RUNTIME"
  WAYLAND='' XDISPLAY='' SESSION=$1
}

wayland_socket() {
  local s
  for s in "$RUNTIME"/wayland-* "$RUNTIME"/lodwen-*; do
    [ -S "$s" ] && basename "$s" && return 0
  done
  return 1
}

# Ends the session: our programs in it, then the compositor and its helpers.
# dbus-run-session ends its bus itself once the compositor has gone; ended
# before that, it would leave the bus running.
BUS_RUNNER=
ended() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
stop_session() {
  local p
  for p in $(pids_running "$LODWEN") $(wayland_holders) $(x_holders); do kill "$p" 2>/dev/null; done
  end_inner
  [ -n "$BUS_RUNNER" ] && wait_for 10 ended "$BUS_RUNNER"
  BUS_RUNNER=
  exec 7>&-
  stop "${SESSION_PIDS[@]}"
  SESSION_PIDS=()
  RUNTIME='' WAYLAND='' XDISPLAY=''
}

# --- sway -----------------------------------------------------------------------

sway_ipc() { as_user swaymsg -s "$(ls "$RUNTIME"/sway-ipc.*.sock)" "$@"; }

# One line per window: title|app_id or X instance name|shell|focused|x y w h of its
# content|x y w h with its frame and title bar.
sway_windows() {
  sway_ipc -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        r, w, title = node["rect"], node["window_rect"], node["deco_rect"]["height"]
        ident = node.get("app_id") or (node.get("window_properties") or {}).get("instance", "")
        print("%s|%s|%s|%s|%d %d %d %d|%d %d %d %d" % (node.get("name"), ident, node.get("shell"),
              node.get("focused"), r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"],
              r["x"], r["y"] - title, r["width"], r["height"] + title))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
# The line of lodwen's window with this title (and shell, xdg_shell by
# default: the program runs natively on Wayland).
sway_window() { sway_windows | grep "^$1|lodwen|${2:-xdg_shell}|" | head -1 | grep .; }
wait_window() { wait_for "${3:-15}" sway_window "$1" "${2:-xdg_shell}" >/dev/null; }
no_window() { ! sway_window "$1" "${2:-xdg_shell}" >/dev/null; }
window_field() { sway_window "$1" "${3:-xdg_shell}" | cut -d'|' -f"$2"; }

# Keys for the focused window. Each wtype brings a keymap of just the keys it
# types, and GTK 3 on Wayland overlooks the highest key code of a keymap in
# its key bindings (Return, Tab, space would do nothing): a last Shift press
# takes that place.
keys() { as_user wtype "$@" -k Shift_L; }
# Gives lodwen's window with this title the focus back (from an X program
# that had it).
focus() { sway_ipc "[app_id=\"^lodwen\$\" title=\"^$1\$\"] focus" >/dev/null; }

start_sway() { # xwayland | no-xwayland
  new_runtime "sway-$1"
  local config=$U/sway-$1.conf
  {
    [ "$1" = xwayland ] && echo "xwayland enable" || echo "xwayland disable"
    echo "output HEADLESS-1 resolution 1024x768"
    echo "exec sh -c 'echo \"\$DISPLAY\" >$RUNTIME/x-display'"
  } >"$config"
  chmod 644 "$config"
  user_background WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman -- \
    sway -c "$config" >"$WORK/$SESSION.log" 2>&1
  SESSION_PIDS+=($!)
  wait_for 20 wayland_socket >/dev/null || return 1
  WAYLAND=$(wayland_socket)
  if [ "$1" = xwayland ]; then
    wait_for 10 test -s "$RUNTIME/x-display" || return 1
    XDISPLAY=$(cat "$RUNTIME/x-display")
  fi
  # Without an input device wlroots' seat has no keyboard; this virtual one
  # stays for the session, so that every window gets the keyboard focus.
  user_background -- wtype -k Shift_L -s 3600000
  SESSION_PIDS+=($!)
  wait_for 10 eval 'sway_ipc -t get_seats | grep -q "\"capabilities\": [2367]"' || return 1
  echo "$SESSION: WAYLAND_DISPLAY=$WAYLAND DISPLAY=$XDISPLAY"
}

# --- the clipboard and lodwen ------------------------------------------------------

# Each read gets a deadline of its own: it can meet an owner that is just
# leaving and never answers, and the polls retry.
wl_clipboard() { as_user timeout "${CLIPBOARD_WAIT:-5}" wl-paste -n -t 'text/plain;charset=utf-8'; }
x_clipboard() { as_user timeout "${CLIPBOARD_WAIT:-5}" xclip -o -selection clipboard -t UTF8_STRING; }
wl_clipboard_is() { cmp -s <(wl_clipboard 2>/dev/null) "$1"; }
x_clipboard_is() { cmp -s <(x_clipboard 2>/dev/null) "$1"; }

# Reads the X side of the clipboard (TARGET, UTF8_STRING by default) into
# FILE the way an X program the user pastes into does: wlroots lets X
# programs read the clipboard only while an X window has the focus. xev
# plays that program's window.
x_paste() { # FILE [TARGET]
  user_background -- xev -geometry 40x40 >/dev/null 2>&1
  local xev=$!
  wait_for 10 eval 'sway_windows | grep -q "^Event Tester|.*|xwayland|True|"'
  as_user timeout "${CLIPBOARD_WAIT:-5}" xclip -o -selection clipboard -t "${2:-UTF8_STRING}" \
    >"$1" 2>/dev/null
  stop "$xev"
}

# Waits until the Wayland side of the clipboard holds FILE's bytes. Where
# the compositor has no data-control protocol, wl-paste and wl-copy work
# through a window of their own that takes the focus for a moment, so the
# polls there leave a second between them for the others to get it back.
POLL_PAUSE=0.1
clipboard_becomes() { # FILE SECONDS
  local deadline=$((SECONDS + $2))
  while sleep "$POLL_PAUSE"; do
    wl_clipboard_is "$1" && return 0
    [ "$SECONDS" -gt "$deadline" ] && return 1
  done
}

# Another program copies `text` (on the Wayland side) and keeps serving it.
OWNER=
copy_by_another_program() {
  printf '%s' "$1" >"$WORK/copied"
  user_background -- wl-copy --foreground "$1" >/dev/null 2>&1
  OWNER=$!
  clipboard_becomes "$WORK/copied" 15
}

# Starts lodwen in the background the way a shell script would capture its
# output ($(lodwen ...)), so a process that keeps standard output open makes
# the run never finish. NAME.result receives "rc=N"; NAME.err its stderr.
RUN_ENV=()
start_lodwen() {
  local name=$1 config=$2
  shift 2
  rm -f "$WORK/$name.result"
  (
    out=$(as_user env "${RUN_ENV[@]}" XDG_CONFIG_HOME="$config" timeout 60 "$LODWEN" "$@" \
      2>"$WORK/$name.err"
    echo "rc=$?")
    printf '%s\n' "$out" >"$WORK/$name.result"
  ) &
  register_pid $!
}
exit_status() { # NAME [seconds]: the exit status, or "none" if it has not ended
  if wait_for "${2:-10}" test -s "$WORK/$1.result"; then sed -n 's/^rc=//p' "$WORK/$1.result"; else
    echo none
  fi
}

# A settings directory of the user's, with `bytes` as its lodwen.ini.
settings_dir() {
  rm -rf "${U:?}/${1:?}"
  mkdir -p "$U/$1/lodwen"
  [ -n "${2:-}" ] && printf "$2" >"$U/$1/lodwen/lodwen.ini"
  chown -R nobody:nogroup "$U/$1"
  echo "$U/$1"
}

# --- the inputs and the expected reports -----------------------------------------
mkdir -p "$U/dir with blank"
printf 'alpha key\r\n\r\n  key\tTAB  \nno match\nKEY upper\n日本語の key 行\n' >"$U/dir with blank/メモ a.txt"
printf "'comment key\nxkeyx\n" >"$U/c.txt"
SETTINGS1='[main]\r\nkey=key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n'
# The report, written here from the rules, not by the program.
{
  printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9akey\r\n'
  printf 'メモ a.txt\t1\talpha key\r\n'
  printf 'メモ a.txt\t3\tkey\tTAB\r\n'
  printf 'メモ a.txt\t6\t日本語の key 行\r\n'
  printf 'c.txt\t2\txkeyx\r\n'
} >"$WORK/expected1"
# A report of several megabytes.
awk -v big="$U/big.txt" 'BEGIN {
  printf "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9aKEY\r\n"
  for (i = 1; i <= 120000; i++) {
    printf "line %d with the key and some more text\n", i > big
    printf "big.txt\t%d\tline %d with the key and some more text\r\n", i, i
  }
}' >"$WORK/expected-big"
chown -R nobody:nogroup "$U"

# --- scenarios on sway ------------------------------------------------------------

# A batch run: the report on both sides of the clipboard while the notice
# shows and after OK (typed), a holder of ours serving it, and the holder
# ending when another program copies.
batch_run_on_sway() {
  local cfg
  cfg=$(settings_dir "cfg-batch-$SESSION" "$SETTINGS1")
  start_lodwen "batch-$SESSION" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if ! wait_window lodwen; then
    fail "$SESSION: batch run shows its notice" "windows: $(sway_windows)" "stderr: $(cat "$WORK/batch-$SESSION.err")"
    return
  fi
  pass "$SESSION: batch run shows its notice, a Wayland window"
  check "$SESSION: the notice has the keyboard focus" "$(window_field lodwen 4)" True
  check_file "$SESSION: report for Wayland programs while the notice shows" <(wl_clipboard) "$WORK/expected1"
  check "$SESSION: the text types offered" "$(as_user timeout 5 wl-paste -l | sort | tr '\n' ' ')" \
    "STRING TEXT UTF8_STRING text/plain text/plain;charset=utf-8 "
  if [ -n "$XDISPLAY" ]; then
    x_paste "$WORK/xread"
    check_file "$SESSION: report for X programs while the notice shows" "$WORK/xread" "$WORK/expected1"
  fi
  check "$SESSION: one Wayland holder serves it" "$(wayland_holders | wc -l)" 1
  check "$SESSION: no main window during a batch run" "$(sway_window ロドウェン)" ""
  focus lodwen
  keys -k Return
  check "$SESSION: OK typed on the notice ends the run with 0, \$(...) returns" \
    "$(exit_status "batch-$SESSION")" 0
  check_file "$SESSION: report for Wayland programs after the exit" <(wl_clipboard) "$WORK/expected1"
  if [ -n "$XDISPLAY" ]; then
    x_paste "$WORK/xread"
    check_file "$SESSION: report for X programs after the exit" "$WORK/xread" "$WORK/expected1"
    for target in STRING TEXT; do
      x_paste "$WORK/xread" $target
      check_file "$SESSION: the same bytes for X programs as $target" "$WORK/xread" "$WORK/expected1"
    done
  fi
  check_file "$SESSION: the batch run left the settings alone" "$cfg/lodwen/lodwen.ini" <(printf "$SETTINGS1")

  copy_by_another_program "other text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  expect "$SESSION: the holder ends when another program copies" wait_for 10 no_wayland_holders
  if [ -n "$XDISPLAY" ]; then
    x_paste "$WORK/xread"
    check "$SESSION: X programs see the other copy" "$(cat "$WORK/xread")" "other text"
  fi
  stop "$OWNER"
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
    # button (four Tabs from the key) saves it so.
    keys -k Tab -k Tab -k Tab -k Tab -k Return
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
  keys -k Tab -k space -k Tab -k Tab -k space # chkMOJI and chkCMT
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
  keys -k Tab -k Return # Button1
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

# --- GNOME's compositor and KWin -------------------------------------------------------

# Starts a compositor inside its own session bus; BUS receives the bus's
# address. The compositor is not a job of this shell: INNER remembers it.
BUS=
start_in_bus() { # EXECUTABLE ARGUMENTS...
  user_background -- dbus-run-session -- sh -c \
    'echo "$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/bus"; echo $$ >"$XDG_RUNTIME_DIR/pid"; exec "$@"' \
    sh "$@" >"$WORK/$SESSION.log" 2>&1
  BUS_RUNNER=$!
  SESSION_PIDS+=($!)
  wait_for 20 test -s "$RUNTIME/pid" || return 1
  INNER+=("$(cat "$RUNTIME/pid"):$(realpath "$1")")
  wait_for 20 test -s "$RUNTIME/bus" || return 1
  BUS=$(cat "$RUNTIME/bus")
  wait_for 20 wayland_socket >/dev/null || return 1
  WAYLAND=$(wayland_socket)
  echo "$SESSION: WAYLAND_DISPLAY=$WAYLAND"
}
on_bus() { as_user env DBUS_SESSION_BUS_ADDRESS="$BUS" "$@"; }

start_mutter() {
  new_runtime mutter
  start_in_bus "$(command -v mutter)" --headless --wayland --no-x11 --virtual-monitor 1024x768 || return 1
  # Its keyboard: a remote-desktop session fed through a pipe.
  rm -f "$U/mutter-keys"
  mkfifo "$U/mutter-keys"
  chown nobody:nogroup "$U/mutter-keys"
  exec 7<>"$U/mutter-keys"
  user_background DBUS_SESSION_BUS_ADDRESS="$BUS" -- /usr/bin/python3 "$U/mutter_keyboard.py" "$U/mutter-keys" >"$WORK/mutter-keys.out" 2>&1
  SESSION_PIDS+=($!)
  wait_for 20 grep -qx ready "$WORK/mutter-keys.out" || return 1
  # The seat has a keyboard once the first key is pressed.
  mutter_key ffe1 # Shift_L
}
mutter_keys_sent() { grep -c '^sent$' "$WORK/mutter-keys.out"; }
mutter_key() { # hexadecimal keysyms
  local before
  before=$(mutter_keys_sent)
  echo "$*" >&7
  wait_for 5 eval '[ "$(mutter_keys_sent)" -gt '"$before"' ]'
}

start_kwin() {
  new_runtime kwin
  # kwin_wayland carries a file capability (CAP_SYS_RESOURCE, for its
  # resource limits) that a container may not grant, and then it cannot be
  # run at all; a copy carries none and runs the same.
  cp /usr/bin/kwin_wayland "$U/bin/kwin_wayland" || return 1
  start_in_bus "$U/bin/kwin_wayland" --virtual --no-lockscreen --socket lodwen-kwin || return 1
  wait_for 30 eval 'on_bus gdbus call --session --dest org.freedesktop.DBus --object-path / \
    --method org.freedesktop.DBus.NameHasOwner org.kde.KWin 2>/dev/null | grep -q true'
}

# Asks KWin to close lodwen's windows titled `caption`, the way its close
# button does (there is no keyboard to type into KWin here); repeats until
# the run NAME has ended.
KWIN_SCRIPTS=0
kwin_close() { # CAPTION NAME
  printf 'workspace.clientList().forEach(function (c) { if (c.caption == "%s") c.closeWindow(); });\n' \
    "$1" >"$U/close.js"
  chmod 644 "$U/close.js"
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    KWIN_SCRIPTS=$((KWIN_SCRIPTS + 1))
    on_bus gdbus call --session --dest org.kde.KWin --object-path /Scripting \
      --method org.kde.kwin.Scripting.loadScript "$U/close.js" "lodwen-close-$KWIN_SCRIPTS" >/dev/null
    on_bus gdbus call --session --dest org.kde.KWin --object-path /Scripting \
      --method org.kde.kwin.Scripting.start >/dev/null
    wait_for 1 test -s "$WORK/$2.result" && return 0
  done
  return 1
}

# A batch run where the report is set by the compositor's rules: `dismiss`
# ends the notice.
batch_run_on() { # DISMISS [expect-holder]
  local dismiss=$1 holder=${2:-}
  local cfg
  cfg=$(settings_dir "cfg-batch-$SESSION" "$SETTINGS1")
  start_lodwen "batch-$SESSION" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  # The notice is up once the report is there (or it sets it itself).
  clipboard_becomes "$WORK/expected1" 20
  check_file "$SESSION: report for Wayland programs while the notice shows" <(wl_clipboard) "$WORK/expected1"
  if [ -n "$holder" ]; then
    check "$SESSION: one Wayland holder serves it" "$(wayland_holders | wc -l)" 1
  else
    check "$SESSION: without data-control no holder stays" "$(wayland_holders)" ""
  fi
  $dismiss
  check "$SESSION: the notice dismissed, the run ends with 0" "$(exit_status "batch-$SESSION")" 0
  check_file "$SESSION: report for Wayland programs after the exit" <(wl_clipboard) "$WORK/expected1"
  copy_by_another_program "other text" || fail "$SESSION: another program copies" "clipboard: $(wl_clipboard)"
  check "$SESSION: another program's copy replaces it" "$(wl_clipboard)" "other text"
  [ -n "$holder" ] && expect "$SESSION: the holder ends when another program copies" wait_for 10 no_wayland_holders
  stop "$OWNER"
}
dismiss_on_mutter() { mutter_key ff0d; } # Return
dismiss_on_kwin() { kwin_close lodwen "batch-$SESSION"; }

# --- X11 clipboard managers that will not keep the report -------------------------------

x_window() { xdotool search --onlyvisible --classname '^lodwen$' 2>/dev/null | head -1 | grep .; }

x11_manager_case() { # refuse | silent
  local mode=$1 manager cfg window started
  user_background -- "$U/bin/lodwen_test_clipboard_manager" "$mode" >"$WORK/manager-$mode.out" 2>&1
  manager=$!
  if ! wait_for 10 grep -qx ready "$WORK/manager-$mode.out"; then
    fail "X11, a manager that does $mode: it starts" "$(cat "$WORK/manager-$mode.out")"
    return
  fi
  cfg=$(settings_dir "cfg-x11-$mode" "$SETTINGS1")
  start_lodwen "x11-$mode" "$cfg" "$U/dir with blank/メモ a.txt" "$U/c.txt"
  if window=$(wait_for 15 x_window >/dev/null && x_window); then
    check_file "X11, a manager that does $mode: report while the notice shows" <(x_clipboard) "$WORK/expected1"
    check "X11, a manager that does $mode: no holder while the program serves it" "$(x_holders)" ""
    started=$SECONDS
    xdotool windowfocus --sync "$window" key Return
    check "X11, a manager that does $mode: the run ends with 0" "$(exit_status "x11-$mode" 15)" 0
    # The wait for an answer is bounded (3 s); the run must not hang on it.
    expect "X11, a manager that does $mode: the run ends within 8 s of OK" test $((SECONDS - started)) -le 8
    check "X11, a manager that does $mode: the X holder takes over" "$(x_holders | wc -l)" 1
    check_file "X11, a manager that does $mode: report after the exit" <(x_clipboard) "$WORK/expected1"
  else
    fail "X11, a manager that does $mode: report while the notice shows" "no notice: $(cat "$WORK/x11-$mode.err")"
  fi
  stop "$manager"
  printf 'x copy' >"$U/xcopy"
  user_background -- xclip -quiet -selection clipboard -i "$U/xcopy" >/dev/null 2>&1
  local xcopy=$!
  expect "X11, a manager that does $mode: the holder ends when another client copies" wait_for 10 no_x_holders
  stop "$xcopy"
}

# --- the sessions ----------------------------------------------------------------------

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

section "sway with Xwayland"
if start_sway xwayland; then
  batch_run_on_sway
  file_error_on_sway
  settings_on_sway
  x11_fallback_on_sway
  x11_backend_on_sway
else
  fail "sway with Xwayland starts" "$(tail -20 "$WORK/$SESSION.log")"
fi
stop_session

section "sway without Xwayland"
if start_sway no-xwayland; then
  batch_run_on_sway
  large_report_on_sway
  file_error_on_sway
  SCREENSHOT="" settings_on_sway
  installed_on_sway
else
  fail "sway without Xwayland starts" "$(tail -20 "$WORK/$SESSION.log")"
fi
stop_session

section "GNOME's compositor (mutter 43): no data-control protocol"
if start_mutter; then
  POLL_PAUSE=1 batch_run_on dismiss_on_mutter
else
  fail "mutter starts" "$(tail -20 "$WORK/$SESSION.log")" "$(cat "$WORK/mutter-keys.out" 2>/dev/null)"
fi
stop_session

section "KWin (5.27): wlr-data-control"
if start_kwin; then
  batch_run_on dismiss_on_kwin holder
else
  fail "KWin starts" "$(tail -20 "$WORK/$SESSION.log")"
fi
stop_session

section "X11: clipboard managers that will not keep the report"
if start_xvfb 1024x768x24; then
  RUNTIME= WAYLAND= XDISPLAY=$DISPLAY SESSION=x11
  x11_manager_case refuse
  x11_manager_case silent
  x11_manager_case pretend
else
  fail "Xvfb starts"
fi
RUNTIME= WAYLAND= XDISPLAY=

section "no display at all"
new_runtime no-display # a runtime directory with no display in it
free=${XVFB_NUMBER:-0}
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
printf 'lodwen: 画面 (Wayland または X11 のディスプレイ) を開けません。端末では lodwen-report で同じ検索ができます\n' \
  >"$WORK/no-display.expected"
# WAYLAND_DISPLAY | DISPLAY ("-" for unset) | an argument or none
for case in "-|-|" "-|-|file" "gone|-|" "gone|:$free|file"; do
  IFS='|' read -r wayland x file <<<"$case"
  variables=()
  [ "$wayland" != - ] && variables+=(WAYLAND_DISPLAY="$wayland")
  [ "$x" != - ] && variables+=(DISPLAY="$x")
  args=()
  [ -n "$file" ] && args=("$U/c.txt")
  as_user env "${variables[@]}" timeout 20 "$LODWEN" "${args[@]}" >"$WORK/nd.out" 2>"$WORK/nd.err"
  rc=$?
  name="no display (WAYLAND_DISPLAY $wayland, DISPLAY $x${file:+, a file})"
  check "$name: exit status 1" "$rc" 1
  check_file "$name: the reason, naming lodwen-report" <(head -1 "$WORK/nd.err") "$WORK/no-display.expected"
  check "$name: nothing on standard output" "$(cat "$WORK/nd.out")" ""
done
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$RUNTIME" bash "$LODWEN_ROOT/scripts/run.sh" "$U/c.txt" \
  >"$WORK/run.out" 2>"$WORK/run.err"
check "scripts/run.sh without a display: exit status 1" "$?" 1
check_file "scripts/run.sh without a display: the same reason" <(grep '^lodwen: ' "$WORK/run.err" | head -1) \
  "$WORK/no-display.expected"

finish
