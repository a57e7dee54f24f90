# shellcheck shell=bash
# A Wayland desktop's session, which every compositor driver (sway.sh,
# mutter.sh, kwin.sh) starts one of. Compositors refuse to run as root, so
# the session runs as nobody with its own runtime directory, and lodwen and
# every program that reads or sets the clipboard run as nobody in it too.
# Everything the unprivileged user runs, reads or writes lives under $U,
# which the suite makes; the scratch directory itself stays root's. Source it
# after harness.sh, then drivers/lodwen.sh and a compositor's driver; add
# wayland_cleanup to the harness's cleanup hooks.
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background

RUNTIME=  # the session's XDG_RUNTIME_DIR
WAYLAND=  # its Wayland display
XDISPLAY= # its X display (Xwayland), if any
SESSION=  # what to call it in check names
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
in_session() { as_user "$@"; }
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
  RUNTIME='' WAYLAND='' XDISPLAY='' POLL_PAUSE=0.1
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

# --- the clipboard --------------------------------------------------------------------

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

# A settings directory of the user's, with `bytes` as its lodwen.ini.
settings_dir() {
  rm -rf "${U:?}/${1:?}"
  mkdir -p "$U/$1/lodwen"
  # shellcheck disable=SC2059 # the settings' bytes are written as a format
  [ -n "${2:-}" ] && printf "$2" >"$U/$1/lodwen/lodwen.ini"
  chown -R nobody:nogroup "$U/$1"
  echo "$U/$1"
}
