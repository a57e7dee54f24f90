# shellcheck shell=bash
# Lodwen, the GTK desktop program, as a user's other programs meet it: started
# the way a shell script would start it, its exit status, the clipboard it
# leaves (on the X side and the Wayland side), the holders that keep its
# report after the exit, and the batch run's inputs with their report.
# Source it after harness.sh and a desktop's driver (drivers/x11.sh or
# drivers/wayland.sh), which defines
#   in_session CMD...   runs CMD as a program of the desktop's session does
# and set, before use:
#   LODWEN              the program
#   X_HOLDER            the X clipboard holder, XDISPLAY the X display
#   WAYLAND_HOLDER      the Wayland clipboard holder, WAYLAND the Wayland display
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background

# --- the program ----------------------------------------------------------------

# start_lodwen NAME CONFIG [ARGS...]: starts $LODWEN in the background the way
# a shell script would capture its output ($(lodwen ...)), so a process that
# keeps standard output open makes the run never finish. NAME.result
# receives "rc=N" last, NAME.err its stderr. CONFIG is its XDG_CONFIG_HOME;
# RUN_ENV holds further VARIABLE=VALUE words for it.
RUN_ENV=()
lodwen_run() {
  local name=$1 config=$2 out
  shift 2
  out=$(in_session env "${RUN_ENV[@]}" XDG_CONFIG_HOME="$config" timeout 60 "$LODWEN" "$@" \
    2>"$WORK/$name.err"
  echo "rc=$?")
  printf '%s\n' "$out" >"$WORK/$name.result"
}
start_lodwen() {
  rm -f "$WORK/$1.result"
  background lodwen_run "$@"
}
# exit_status NAME [SECONDS]: the run's exit status, once it has ended, or
# "none" if it has not within the time.
exit_status() {
  if wait_for "${2:-10}" test -s "$WORK/$1.result"; then
    tail -n 1 "$WORK/$1.result" | sed -n 's/^rc=//p'
  else
    echo none
  fi
}

# --- the clipboard ----------------------------------------------------------------

# A read can meet an owner that is just leaving and never answers, so each
# read gets a deadline of its own (CLIPBOARD_WAIT seconds) and the polls
# retry.
x_clipboard() { # [TARGET]: the X side, UTF8_STRING by default
  in_session timeout "${CLIPBOARD_WAIT:-5}" xclip -o -selection clipboard -t "${1:-UTF8_STRING}"
}
wl_clipboard() { in_session timeout "${CLIPBOARD_WAIT:-5}" wl-paste -n -t 'text/plain;charset=utf-8'; }
x_clipboard_is() { cmp -s <(x_clipboard 2>/dev/null) "$1"; }
wl_clipboard_is() { cmp -s <(wl_clipboard 2>/dev/null) "$1"; }

# The holders detach, so they are found by their executables and display
# (pids_running, from the harness).
x_holders() { pids_running "$X_HOLDER" "$XDISPLAY"; }
no_x_holders() { [ -z "$(x_holders)" ]; }
wayland_holders() { pids_running "$WAYLAND_HOLDER" "$WAYLAND"; }
no_wayland_holders() { [ -z "$(wayland_holders)" ]; }
# wayland_hold FILE: the Wayland holder started as lodwen starts it, with
# FILE's bytes for the report; true once it serves them. Every report of
# lodwen's own begins with its Japanese heading, so texts a report cannot be
# reach the holder only this way.
wayland_hold() { [ "$(in_session "$WAYLAND_HOLDER" "$WAYLAND" <"$1" 2>/dev/null)" = 1 ]; }

# --- the batch run's inputs ----------------------------------------------------------

# The settings of the batch run over the two files.
SETTINGS1='[main]\r\nkey=key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n'
# batch_inputs DIR: "DIR/dir with blank/メモ a.txt" and DIR/c.txt, and in
# $WORK/expected1 their report under SETTINGS1, written here from the rules,
# not by the program.
batch_inputs() {
  mkdir -p "$1/dir with blank"
  printf 'alpha key\r\n\r\n  key\tTAB  \nno match\nKEY upper\n日本語の key 行\n' >"$1/dir with blank/メモ a.txt"
  printf "'comment key\nxkeyx\n" >"$1/c.txt"
  {
    printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9akey\r\n'
    printf 'メモ a.txt\t1\talpha key\r\n'
    printf 'メモ a.txt\t3\tkey\tTAB\r\n'
    printf 'メモ a.txt\t6\t日本語の key 行\r\n'
    printf 'c.txt\t2\txkeyx\r\n'
  } >"$WORK/expected1"
}
