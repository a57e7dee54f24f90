# shellcheck shell=bash
# GNOME's compositor (mutter), headless, in a session bus of its own; its
# keyboard is a remote-desktop session (tests/gtk/mutter_keyboard.py, copied
# to $U by the suite) fed keysyms through a pipe. Source it after
# drivers/wayland.sh.
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background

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
  # It has no data-control protocol: wl-paste and wl-copy take the focus a
  # moment, and the clipboard's polls leave it a second to come back.
  POLL_PAUSE=1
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

# The batch run's notice: there is no window list to read, so it is up once
# the report is on the clipboard (or the notice sets it itself); Return
# dismisses it.
mutter_notice_shows() { clipboard_becomes "$WORK/expected1" 20; }
mutter_dismiss_notice() { mutter_key ff0d; } # Return
