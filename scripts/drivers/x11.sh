# shellcheck shell=bash
# An X11 desktop without a window manager: lodwen on the suite's own Xvfb
# display (start_xvfb, from the harness), its windows found by their role
# and driven with xdotool, the clipboard read with xclip and as a GTK
# program reads it. Programs of the session run as this shell's user, with
# HOME=$WORK/home. Source it after harness.sh, then drivers/lodwen.sh.
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background

in_session() { HOME=$WORK/home "$@"; }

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
# Clicks the middle of a control of the settings window, where the table
# (scripts/settings_window.sh, loaded by the suite) puts it.
click_control() { # WINDOW CONTROL
  local x y
  read -r x y < <(control_centre "$2")
  click_at "$1" "$x" "$y"
}

# The clipboard's text as a GTK program reads it: it refuses text that is
# not UTF-8 in the UTF-8 targets (and falls back to Latin-1), and gives line
# ends as LF.
gtk_clipboard_text() {
  # Debian's own Python, which python3-gi is for (a python3 earlier in PATH may not
  # have it).
  timeout 20 /usr/bin/python3 -c '
import sys, gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
sys.stdout.buffer.write(b"(no text)" if text is None else text.encode("utf-8"))'
}

# Another client copies `text` and keeps serving it; its id goes to OWNER.
copy_by_another_client() {
  printf '%s' "$1" >"$WORK/copied"
  xclip -quiet -selection clipboard -i <"$WORK/copied" >/dev/null 2>&1 &
  OWNER=$!
  register_pid "$OWNER"
  wait_for 15 x_clipboard_is "$WORK/copied"
}
