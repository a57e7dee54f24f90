# shellcheck shell=bash
# The frame every end-to-end suite and fault script stands on: results,
# waiting, a scratch directory, background processes and an X display, all
# ended and removed on exit however the suite ends. Source it after lib.sh:
#
#   source "$(dirname "$0")/../lib.sh"
#   source "$LODWEN_ROOT/scripts/harness.sh"
#   harness_begin 70-mine lodwen-mine   # suite name, scratch directory prefix
#   my_cleanup() { ...; }               # optional: what only this suite leaves
#   on_cleanup my_cleanup
#   start_xvfb || die "Xvfb starts"     # only if the suite needs a display
#   check "the answer" "$(compute)" 42
#   finish                              # the summary; exits 1 if anything failed
#
# A new suite is a file scripts/test.d/NN-name.sh: scripts/test.sh runs them
# in the order of their names and counts a suite failed when it exits
# non-zero, which finish and die do when any check failed.
#
# Results. Every check prints one line, "ok   NAME" or "FAIL NAME" followed by
# indented detail lines, so that a log reads as a list of what was proved.
# Give a check the same NAME whether it passes or fails, so that two logs can
# be compared name by name.
#   pass NAME                     counts a passed check.
#   fail NAME [DETAIL...]         counts a failed one; each DETAIL on its own line.
#   check NAME ACTUAL EXPECTED    string equality; prints both on failure.
#                                 $(...) drops trailing newlines: where
#                                 they matter, compare with check_file.
#   check_file NAME ACTUAL EXPECTED
#                                 byte equality of two files, each of which
#                                 must exist (process substitutions are fine:
#                                 each is read once); prints the start of
#                                 both, od -c, on failure.
#   expect NAME CMD...            passes when CMD succeeds (it runs in this
#                                 shell, so it may set variables).
#   skip NAME REASON              a check this machine cannot make, and why.
#   section TITLE                 a "--- TITLE" heading in the log.
#   die NAME [DETAIL...]          a failure that leaves nothing more to test:
#                                 fails NAME, then finishes.
#   finish                        prints "SUITE: all N checks passed" or the
#                                 failed names, and exits 0 or 1.
#
# Waiting. Programs under test start asynchronously; never sleep a fixed time
# where a condition can be polled.
#   wait_for SECONDS CMD...       runs CMD (in this shell, its output not
#                                 hidden) every 0.1 s until it succeeds;
#                                 returns 1 once SECONDS have passed. For
#                                 a pipeline or a negation, name a function.
#
# Scratch directory and processes. harness_begin makes $WORK (mode 700) and
# installs the EXIT trap (INT and TERM exit through it too). On exit the
# trap, in this order: kills the registered background processes, runs the
# cleanup hooks in the order they were added, stops the Xvfb display, waits
# for what it killed, and removes $WORK. A suite with its own leftovers (a
# Wine server, detached programs, mounts, immutable files) adds a hook
# rather than its own trap, which would replace this one.
#   harness_begin SUITE [PREFIX]  $WORK becomes ${TMPDIR:-/tmp}/PREFIX.XXXXXX.
#   on_cleanup FUNCTION           runs FUNCTION at exit.
#   background CMD...             runs CMD in the background and registers
#                                 it; its id is in $! as usual. Output
#                                 redirections of the call apply to it;
#                                 standard input is /dev/null, as for any
#                                 background command of a script.
#   register_pid PID...           registers processes started otherwise,
#                                 such as one fed by "CMD <FILE &".
#   stop PID...                   ends those processes now, waits for them and
#                                 drops them from the registry.
# Only processes that are still jobs of this shell are ever signalled, so
# call background and register_pid from the suite's own shell, not inside
# $(...). A program that detaches from its parent is no job: a cleanup hook
# has to find it by its executable.
#   pids_running EXE [ARG]        the ids of the running processes whose
#                                 executable is EXE (and, with ARG, whose
#                                 command line holds ARG as a word).
#
# The X display. A private Xvfb, found through -displayfd so that parallel
# runs on one machine never pick the same number, and started with -noreset:
# when its last client leaves, an X server resets and refuses connections
# for a moment, so a program started just then would fail to open it.
#   start_xvfb [WxHxD]            starts it (default 1024x768x24), exports
#                                 DISPLAY, sets XVFB_NUMBER; its output goes
#                                 to $WORK/xvfb.log. Returns 1 if it did not
#                                 come up within 20 s.

HARNESS_SUITE=${HARNESS_SUITE:-$(basename "$0" .sh)}
HARNESS_PASSED=0
HARNESS_FAILED=()
HARNESS_SKIPPED=0
HARNESS_PIDS=()
HARNESS_HOOKS=()
XVFB_PID=
XVFB_NUMBER=
WORK=

# --- results ------------------------------------------------------------------

pass() {
  echo "ok   $1"
  HARNESS_PASSED=$((HARNESS_PASSED + 1))
}

fail() {
  local name=$1 detail
  shift
  echo "FAIL $name"
  for detail in "$@"; do printf '%s\n' "$detail" | sed 's/^/     /'; done
  HARNESS_FAILED+=("$name")
}

check() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1" "expected: $3" "actual:   $2"
  fi
}

check_file() {
  local name=$1 actual expected
  # Copies, so that a pipe can be both compared and shown.
  actual=$(mktemp "$WORK/.actual.XXXXXX")
  expected=$(mktemp "$WORK/.expected.XXXXXX")
  if ! cat "$2" >"$actual" 2>/dev/null; then
    fail "$name" "cannot read $2"
  elif ! cat "$3" >"$expected" 2>/dev/null; then
    fail "$name" "cannot read $3"
  elif cmp -s "$actual" "$expected"; then
    pass "$name"
  else
    fail "$name" "expected ($(wc -c <"$expected") bytes):" "$(head -c 600 "$expected" | od -c | head -8)" \
      "actual ($(wc -c <"$actual") bytes):" "$(head -c 600 "$actual" | od -c | head -8)"
  fi
  rm -f "$actual" "$expected"
}

expect() {
  local name=$1
  shift
  if "$@"; then
    pass "$name"
  else
    fail "$name" "this did not succeed: $*"
  fi
}

skip() {
  echo "skip $1: $2"
  HARNESS_SKIPPED=$((HARNESS_SKIPPED + 1))
}

section() { echo "--- $*"; }

finish() {
  local total=$((HARNESS_PASSED + ${#HARNESS_FAILED[@]})) skipped="" name
  [ "$HARNESS_SKIPPED" -gt 0 ] && skipped=", $HARNESS_SKIPPED skipped"
  if [ ${#HARNESS_FAILED[@]} -eq 0 ]; then
    echo "$HARNESS_SUITE: all $total checks passed$skipped"
    exit 0
  fi
  echo "$HARNESS_SUITE: ${#HARNESS_FAILED[@]} of $total checks failed$skipped:"
  for name in "${HARNESS_FAILED[@]}"; do echo "  $name"; done
  exit 1
}

die() {
  fail "$@"
  finish
}

# --- waiting ------------------------------------------------------------------

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    # SECONDS counts whole seconds: "greater than" never gives less time
    # than asked.
    [ "$SECONDS" -gt "$deadline" ] && return 1
    sleep 0.1
  done
}

# --- scratch directory and processes -----------------------------------------

harness_begin() {
  HARNESS_SUITE=$1
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/${2:-lodwen-$1}.XXXXXX") || {
    echo "FAIL cannot make a scratch directory"
    exit 1
  }
  trap harness_cleanup EXIT
  trap 'exit 130' INT TERM
}

on_cleanup() { HARNESS_HOOKS+=("$@"); }

background() {
  "$@" &
  HARNESS_PIDS+=($!)
}

register_pid() { HARNESS_PIDS+=("$@"); }

pids_running() {
  local exe=$1 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$exe" ] || continue
    if [ -n "${2:-}" ]; then tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q -- " $2 " || continue; fi
    echo "${p#/proc/}"
  done
}

# Those of the given processes that are still this shell's running jobs: a
# process that has ended and been reaped may have left its id to someone
# else's, which must never be signalled.
harness_live() {
  local jobs pid
  jobs=" $(jobs -p | tr '\n' ' ') "
  for pid in "$@"; do
    [[ $jobs == *" $pid "* ]] && echo "$pid"
  done
  return 0
}

stop() {
  local pid live kept=()
  live=$(harness_live "$@")
  for pid in $live; do kill "$pid" 2>/dev/null; done
  for pid in $live; do wait "$pid" 2>/dev/null; done
  for pid in "${HARNESS_PIDS[@]}"; do
    [[ " $* " == *" $pid "* ]] || kept+=("$pid")
  done
  HARNESS_PIDS=("${kept[@]}")
  return 0
}

harness_cleanup() {
  local live hook pid
  live=$(harness_live "${HARNESS_PIDS[@]}")
  for pid in $live; do kill "$pid" 2>/dev/null; done
  for hook in "${HARNESS_HOOKS[@]}"; do "$hook"; done
  if [ -n "$XVFB_PID" ] && [ -n "$(harness_live "$XVFB_PID")" ]; then
    kill "$XVFB_PID" 2>/dev/null
    live+=" $XVFB_PID"
  fi
  for pid in $live; do wait "$pid" 2>/dev/null; done
  cd / || return
  [ -n "$WORK" ] && rm -rf "$WORK"
}

# --- the X display ------------------------------------------------------------

xvfb_ready() {
  grep -q '^[0-9]' "$WORK/display" 2>/dev/null || ! kill -0 "$XVFB_PID" 2>/dev/null
}

start_xvfb() {
  Xvfb -displayfd 9 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset \
    9>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  if ! wait_for 20 xvfb_ready || ! grep -q '^[0-9]' "$WORK/display"; then
    echo "Xvfb did not start; its log:"
    sed 's/^/     /' "$WORK/xvfb.log"
    return 1
  fi
  XVFB_NUMBER=$(head -1 "$WORK/display")
  export DISPLAY=:$XVFB_NUMBER
}
