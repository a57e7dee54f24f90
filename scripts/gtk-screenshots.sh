#!/usr/bin/env bash
# Redraws docs/gtk-settings.png, docs/gtk-notice.png, docs/gtk-error.png and
# docs/gtk-progress.png:
# the GTK program on its own Xvfb display (no window manager, so no frames);
# and docs/report-pasted.png: a batch run's report pasted (Ctrl+V) into a
# plain GTK text view.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_core_packages
need_gtk_build_packages
need_packages adwaita-icon-theme xvfb xdotool x11-utils imagemagick \
  fonts-ipafont-gothic zenity
build_preset gtk >/dev/null || exit 1

LODWEN=$LODWEN_ROOT/build/gtk/lodwen
WORK=$(mktemp -d /tmp/lodwen-shots.XXXXXX)
XVFB_PID=
RUNNING=
cleanup() {
  [ -n "$RUNNING" ] && kill "$RUNNING" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  local p
  for p in /proc/[0-9]*; do # a holder left by the notice's batch run
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$LODWEN_ROOT/build/gtk/lodwen-clipboard-holder" ] &&
      tr '\0' ' ' <"$p/cmdline" | grep -q " $DISPLAY " && kill "${p#/proc/}"
  done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '\n' <"$WORK/display") NO_AT_BRIDGE=1
mkdir -p "$WORK/cfg/lodwen"
printf '[main]\r\nkey=TODO\r\nmoji=0\r\nline=0\r\ncmt=1\r\n' >"$WORK/cfg/lodwen/lodwen.ini"
printf 'TODO: first\n' >"$WORK/a.txt"

# Starts lodwen, waits for its visible window and writes it to `png`.
# The first visible window matching xdotool's search arguments, waited for
# up to 10 s.
visible_window() {
  local w= _
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

shoot() {
  local png=$1 w
  shift
  (cd "$WORK" && HOME=$WORK XDG_CONFIG_HOME=$WORK/cfg exec timeout 30 "$LODWEN" "$@") &
  RUNNING=$!
  w=$(visible_window --classname '^lodwen$')
  [ -n "$w" ] || { echo "no window for $png" >&2; return 1; }
  sleep 0.5 # let it draw
  import -window "$w" "$LODWEN_ROOT/docs/$png"
  kill "$RUNNING" 2>/dev/null
  wait "$RUNNING" 2>/dev/null
  RUNNING=
  echo "docs/$png"
}

shoot gtk-settings.png
shoot gtk-notice.png a.txt
shoot gtk-error.png missing.txt

# A long run's progress window: one large file named many times.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "filler line %07d without the word\n", i }' \
  >"$WORK/server.log"
mapfile -t logs < <(for _ in $(seq 300); do echo server.log; done)
shoot gtk-progress.png "${logs[@]}"

# A report as users see it once pasted: a batch run over two files, its
# notice dismissed, then Ctrl+V in an editable text view.
printf '[main]\r\nkey=TODO\r\nmoji=0\r\nline=0\r\ncmt=1\r\n' >"$WORK/cfg/lodwen/lodwen.ini"
printf 'Shopping\nTODO: milk and bread\n\n- todo: call the bank\n' >"$WORK/memo.txt"
printf "Sub Main()\n    ' TODO: skipped, a comment line\n    Total() ' TODO: count tax\nEnd Sub\n" >"$WORK/main.vb"
(cd "$WORK" && HOME=$WORK XDG_CONFIG_HOME=$WORK/cfg exec timeout 30 "$LODWEN" memo.txt main.vb) &
RUNNING=$!
w=$(visible_window --classname '^lodwen$')
xdotool windowfocus --sync "$w" key Return
wait "$RUNNING" 2>/dev/null
RUNNING=
zenity --text-info --editable --title=Lodwen --width=560 --height=200 2>/dev/null </dev/null &
RUNNING=$!
w=$(visible_window --name '^Lodwen$')
xdotool windowfocus --sync "$w" key ctrl+v
sleep 0.5
import -window "$w" "$LODWEN_ROOT/docs/report-pasted.png"
kill "$RUNNING" 2>/dev/null
wait "$RUNNING" 2>/dev/null
RUNNING=
echo docs/report-pasted.png
