# shellcheck shell=bash
# sway, headless, with or without Xwayland: its windows read through its IPC,
# keys typed with wtype, the X side of the clipboard read as an X program
# the user pastes into reads it. Source it after drivers/wayland.sh.
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background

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
# The wtype words for the Tab presses from one control of the settings
# window to another, as the table orders them (scripts/settings_window.sh).
tab_keys() { # FROM TO
  local n
  n=$(tabs_between "$1" "$2")
  while [ "$n" -gt 0 ]; do
    printf '%s\n' -k Tab
    n=$((n - 1))
  done
}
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

# Reads the X side of the clipboard (TARGET, UTF8_STRING by default) into
# FILE the way an X program the user pastes into does: wlroots lets X
# programs read the clipboard only while an X window has the focus. xev
# plays that program's window. Its status is the read's, so that a target
# refused can be told from one served empty.
x_paste() { # FILE [TARGET]
  user_background -- xev -geometry 40x40 >/dev/null 2>&1
  local xev=$! status
  wait_for 10 eval 'sway_windows | grep -q "^Event Tester|.*|xwayland|True|"'
  x_clipboard "${2:-UTF8_STRING}" >"$1" 2>/dev/null
  status=$?
  stop "$xev"
  return "$status"
}

# The batch run's notice (scripts/test.d/45-wayland.sh): shown as a Wayland
# window, and dismissed with Return typed into it.
sway_notice_shows() { wait_window lodwen; }
sway_dismiss_notice() {
  focus lodwen
  keys -k Return
}
# What a failed wait for a window leaves to read.
sway_describe() { echo "windows: $(sway_windows)"; }
