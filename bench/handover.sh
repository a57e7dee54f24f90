#!/usr/bin/env bash
# Times the desktop programs' batch run on a large report, from launch to the
# notice that follows the clipboard hand-over, and shows where the time and
# the memory go: the same search alone (lodwen-report on the same input), the
# fixed start-up (the same run on a one-line file), the program's peak memory
# and what keeps the report once it is handed over.
#
#   bench/handover.sh            a report of about 100 MB (every line matches)
#   bench/handover.sh --small    about 5 MB, only to prove that everything works
#
# The GTK program runs on a private Xvfb display without a clipboard manager,
# so it hands the report to its clipboard holder; the Windows program runs
# under Wine in a fresh Japanese prefix (code page 932), with a keeper process
# so that the clipboard outlives it. The moment the notice window is mapped
# (seen as an X MapNotify event, not polled) is the moment the hand-over is
# done. Each run's clipboard is read back and compared byte for byte with
# what lodwen-report prints for the same file and settings.
#
# Environment:
#   RUNS                  runs per figure (default 3; the medians are shown)
#   CORPUS_BYTES          size of the searched file (default 75,000,000: a
#                         report of about 100 MB, 1.33 times the file in
#                         code page 932 and 1.36 times in UTF-8; --small:
#                         3,800,000, about 5 MB)
#   PROGRAMS              which programs to time (default "gtk windows")
#   LODWEN_BENCH_DISPLAY  the X display number to use (default: a free one)
#   LODWEN_BENCH_WINEPREFIX
#                         the Wine prefix; one that does not exist yet is made
#                         fresh (default: inside the scratch directory) and
#                         removed at the end, one that exists is reused as it
#                         is and kept
# The scratch directory is ${TMPDIR:-/tmp}/lodwen-handover.XXXXXX.
#
# Exits non-zero only when a program fails (no notice, an error box, an exit
# status other than 0) or the clipboard's bytes are not the report's; the
# figures never fail it.
# Many helpers here run only through wait_for, wait_mapped or on_cleanup:
# shellcheck disable=SC2317
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../scripts/lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
# shellcheck source=scripts/wine.sh
source "$LODWEN_ROOT/scripts/wine.sh"

usage() { sed -n '2,/^# figures never fail it/p' "$0" | sed 's/^# \{0,1\}//'; }
case ${1:-} in
  "") ;;
  --small) : "${CORPUS_BYTES:=3800000}" ;;
  --help | -h)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
: "${CORPUS_BYTES:=75000000}" "${RUNS:=3}" "${PROGRAMS:=gtk windows}"
KEY=QuartzMoth
NOTICE_WAIT=300 # seconds; only a guard against a program that hangs

harness_begin handover lodwen-handover
# Wine keeps its server's socket under TMPDIR: in the scratch directory, it
# goes with it.
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"
failed=0
problem() {
  echo "FAILED: $*" >&2
  failed=1
}
wants() { [[ " $PROGRAMS " == *" $1 "* ]]; }

need_packages g++ cmake ninja-build time xvfb x11-utils xdotool xclip fonts-ipafont-gothic >&2 ||
  die "packages installed"
if wants gtk; then
  { need_core_packages && need_gtk_build_packages && need_packages adwaita-icon-theme; } >&2 ||
    die "GTK packages installed"
fi
if wants windows; then
  need_packages g++-mingw-w64-x86-64 wine64 fonts-wine libxrender1 libxrandr2 libxi6 libxcursor1 \
    libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 >&2 || die "Windows packages installed"
fi

# build WHERE TARGET...: only what is timed, from a preset or (WHERE=bench)
# the benchmark tree; the output is shown only for a failure.
build() {
  local where=$1
  shift
  if [ "$where" = bench ]; then
    cmake -S "$LODWEN_ROOT" -B "$LODWEN_ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DLODWEN_BENCH=ON -DLODWEN_TESTS=OFF >"$WORK/build.log" 2>&1 &&
      cmake --build "$LODWEN_ROOT/build/bench" -j2 --target "$@" >>"$WORK/build.log" 2>&1
  else
    cmake --preset "$where" -S "$LODWEN_ROOT" >"$WORK/build.log" 2>&1 &&
      cmake --build --preset "$where" -j2 --target "$@" >>"$WORK/build.log" 2>&1
  fi || {
    tail -30 "$WORK/build.log" >&2
    die "build of $* ($where)"
  }
}
echo "building ..." >&2
build bench lodwen_make_corpus lodwen-report
wants gtk && build gtk lodwen lodwen-clipboard-holder lodwen-report
wants windows && build windows lodwen lodwen-report lodwen-probe

# --- the input ------------------------------------------------------------------
DATA=$WORK/data
mkdir -p "$DATA"
CORPUS=$DATA/every.txt
TINY=$DATA/tiny.txt
echo "making a corpus of $CORPUS_BYTES bytes ..." >&2
"$LODWEN_ROOT/build/bench/bench/lodwen_make_corpus" --big="$CORPUS" --big-bytes="$CORPUS_BYTES" \
  --key="$KEY" --every=1 --seed=2 || die "the corpus is made"
printf 'one %s line\r\n' "$KEY" >"$TINY"
# The settings both programs read: the key, letter case mattering.
SETTINGS_TEXT=$(printf '[main]\r\nkey=%s\r\nmoji=1\r\n' "$KEY")

# --- figures ----------------------------------------------------------------------
# Each figure's runs are kept one per line in $WORK/fig.NAME.
record() { echo "$2" >>"$WORK/fig.$1"; }
median() {
  [ -s "$WORK/fig.$1" ] || {
    echo "-"
    return
  }
  sort -n "$WORK/fig.$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%d\n", m + 0.5 }'
}
# Moments are taken as ${EPOCHREALTIME/[.,]/} (microseconds, without a
# process started for it); elapsed gives the milliseconds between two.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1000 }'; }

# timed NAME CMD...: runs CMD (output to /dev/null) and records its wall
# time in ms under NAME, its CPU time (user and system) in ms under NAME.cpu
# and its peak RSS in KiB under NAME.rss.
timed() {
  local name=$1 start end peak user system
  shift
  start=${EPOCHREALTIME/[.,]/}
  /usr/bin/time -f '%M %U %S' -o "$WORK/time.out" "$@" >/dev/null 2>"$WORK/timed.err" || {
    problem "$name: $* failed: $(cat "$WORK/timed.err")"
    return 1
  }
  end=${EPOCHREALTIME/[.,]/}
  record "$name" "$(elapsed "$start" "$end")"
  read -r peak user system < <(tail -n 1 "$WORK/time.out")
  record "$name.cpu" "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.0f", (u + s) * 1000 }')"
  record "$name.rss" "$peak"
}

# Processes whose environment holds VAR=VALUE: how the programs and whatever
# they started (a holder that detaches, Wine's server) are found.
pids_with_env() {
  local p
  for p in /proc/[0-9]*; do
    grep -qzxF -- "$1" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
  done
  return 0
}
# The process has ended (gone, or a zombie not yet waited for).
ended() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}
# finished PID WHAT: waits for a run's end and gives its exit status (124:
# it did not end within a minute, and is stopped).
finished() {
  if ! wait_for 60 ended "$1"; then
    problem "$2: the program did not end after the notice was dismissed"
    stop "$1"
    return 124
  fi
  wait "$1"
}
# CPU ticks (user and system) the processes have used, with those of the
# children they have waited for.
TICK_MS=$((1000 / $(getconf CLK_TCK)))
cpu_ticks() {
  local p total=0 fields
  for p in "$@"; do
    fields=$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null) || continue
    total=$((total + $(awk '{ print $12 + $13 + $14 + $15 }' <<<"$fields")))
  done
  echo "$total"
}
# The processes of the current run (the environment marks them), but for
# the timer.
run_pids() {
  local p
  for p in $(pids_with_env "LODWEN_BENCH_RUN=$WORK"); do
    [ "$(readlink "/proc/$p/exe")" = /usr/bin/time ] || echo "$p"
  done
}
run_ticks() {
  local pids
  mapfile -t pids < <(run_pids)
  cpu_ticks "${pids[@]}"
}
status_kib() { sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status" 2>/dev/null; }

# --- the display and its map events -------------------------------------------
if [ -n "${LODWEN_BENCH_DISPLAY:-}" ]; then
  Xvfb ":$LODWEN_BENCH_DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset \
    >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$! # the harness stops it
  export DISPLAY=:$LODWEN_BENCH_DISPLAY
  wait_for 20 xdpyinfo >/dev/null 2>&1 || die "Xvfb starts on $DISPLAY" "$(cat "$WORK/xvfb.log")"
else
  start_xvfb 1024x768x24 || die "Xvfb starts"
fi
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 # no accessibility bus on this bare display
echo "display $DISPLAY" >&2

# Every window mapped on the screen, as it happens: xev on the root window
# prints MapNotify for each top-level window; stdbuf makes it say so at once.
# (Opened for reading and writing, which never blocks, before xev opens it.)
mkfifo "$WORK/map.fifo"
exec {MAPS}<>"$WORK/map.fifo"
background stdbuf -oL xev -root -event substructure >"$WORK/map.fifo" 2>/dev/null
drain_maps() {
  local n=0
  while [ $((n++)) -lt 10000 ] && read -r -t 0.05 -u "$MAPS" _; do :; done
}
# wait_mapped SECONDS MATCH: waits for a window that MATCH (a function given
# the window id) accepts; sets MAPPED (the id) and MAPPED_AT (the moment it
# was mapped).
wait_mapped() {
  local deadline=$((SECONDS + $1)) match=$2 line at
  while [ "$SECONDS" -le "$deadline" ]; do
    read -r -t 1 -u "$MAPS" line || continue # nothing within the second
    [[ $line == MapNotify* ]] || continue
    at=${EPOCHREALTIME/[.,]/}
    read -r -t 1 -u "$MAPS" line || continue
    [[ $line =~ window\ (0x[0-9a-f]+) ]] || continue
    if "$match" "${BASH_REMATCH[1]}"; then
      MAPPED=${BASH_REMATCH[1]}
      MAPPED_AT=$at
      return 0
    fi
  done
  return 1
}

# --- the GTK program ------------------------------------------------------------------
GTK_BUILD=$LODWEN_ROOT/build/gtk
gtk_cleanup() {
  local p
  for p in $(pids_with_env "LODWEN_BENCH_RUN=$WORK"); do kill "$p" 2>/dev/null; done
}
on_cleanup gtk_cleanup

gtk_role() { xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/.*= "\(.*\)"/\1/p'; }
gtk_box() {
  xprop -id "$1" WM_CLASS 2>/dev/null | grep -q '"lodwen"' || return 1
  case $(gtk_role "$1") in lodwen-notice | lodwen-error) return 0 ;; esac
  return 1
}
# The holders left by the runs so far: each run starts with the clipboard
# owned by nobody of ours.
gtk_end_holders() {
  local p
  for p in $(pids_with_env "LODWEN_BENCH_RUN=$WORK"); do kill "$p" 2>/dev/null; done
  wait_for 10 test -z "$(pids_with_env "LODWEN_BENCH_RUN=$WORK")"
}

# noticed PID WHAT IS-BOX STDERR START: waits for the notice's window and
# records the time from START to it as $name (name: the caller's run).
noticed() {
  if ! wait_mapped "$NOTICE_WAIT" "$3"; then
    problem "$2: no notice within $NOTICE_WAIT s; stderr: $(cat "$4")"
    stop "$1"
    return 1
  fi
  record "$name" "$(elapsed "$5" "$MAPPED_AT")"
}

# clip_is WHAT EXPECTED: the clipboard's bytes, read into $WORK/clip, are
# the report's.
clip_is() {
  local got
  got=$(stat -c %s "$WORK/clip")
  if ! cmp -s "$WORK/clip" "$2"; then
    problem "$1 holds $got bytes, not the report's $(stat -c %s "$2")" \
      "($(cmp "$WORK/clip" "$2" 2>&1 | head -1))"
  fi
  rm -f "$WORK/clip"
}

# run_ended PID WHAT STDERR RSS-FILE: waits for the dismissed program's end
# and records its peak memory as $name.rss (name: the caller's run).
run_ended() {
  local rc
  finished "$1" "$2"
  rc=$?
  stop "$1"
  [ "$rc" -eq 0 ] || problem "$2: exit status $rc; stderr: $(cat "$3")"
  [ -s "$4" ] && record "$name.rss" "$(grep -E '^[0-9]+$' "$4" | tail -n 1)"
  return 0
}

# gtk_run NAME FILE EXPECTED: one batch run; records NAME (launch to notice,
# ms), NAME.rss (the program's peak, KiB) and NAME.holder (what keeps the
# report, VmHWM KiB).
gtk_run() {
  local name=$1 file=$2 expected=$3 start pid p hwm=0
  gtk_end_holders
  drain_maps
  rm -f "$WORK/gtk.rss"
  start=${EPOCHREALTIME/[.,]/}
  background env LODWEN_BENCH_RUN="$WORK" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/cfg" \
    /usr/bin/time -f %M -o "$WORK/gtk.rss" "$GTK_BUILD/lodwen" "$file" >/dev/null 2>"$WORK/gtk.err"
  pid=$!
  noticed "$pid" "GTK $name" gtk_box "$WORK/gtk.err" "$start" || return 1
  record "$name.cpu" "$(($(run_ticks) * TICK_MS))"
  # What keeps the report now: every process of the run but the program.
  for p in $(run_pids); do
    [ "$(readlink "/proc/$p/exe")" = "$GTK_BUILD/lodwen" ] && continue
    hwm=$((hwm + $(status_kib "$p" VmHWM)))
  done
  record "$name.holder" "$hwm"
  if [ "$(gtk_role "$MAPPED")" != lodwen-notice ]; then
    problem "GTK $name: an error box instead of the notice"
  else
    timeout 120 xclip -o -selection clipboard -t UTF8_STRING >"$WORK/clip" 2>/dev/null
    clip_is "GTK $name: the clipboard" "$expected"
  fi
  xdotool windowfocus --sync "$MAPPED" key Return
  run_ended "$pid" "GTK $name" "$WORK/gtk.err" "$WORK/gtk.rss"
}

if wants gtk; then
  echo "--- GTK program ($RUNS runs each)" >&2
  mkdir -p "$WORK/home" "$WORK/cfg/lodwen"
  [ -e "$GTK_BUILD/lodwen.ini" ] && die "no settings file beside $GTK_BUILD/lodwen" \
    "it would be read instead of the one written here"
  printf '%s' "$SETTINGS_TEXT" >"$WORK/cfg/lodwen/lodwen.ini"
  REPORT=$GTK_BUILD/lodwen-report
  "$REPORT" --utf8 --settings="$WORK/cfg/lodwen/lodwen.ini" "$CORPUS" >"$WORK/gtk.expected" ||
    die "lodwen-report --utf8 on the corpus"
  "$REPORT" --utf8 --settings="$WORK/cfg/lodwen/lodwen.ini" "$TINY" >"$WORK/gtk.tiny.expected" ||
    die "lodwen-report --utf8 on the tiny file"
  GTK_BYTES=$(stat -c %s "$WORK/gtk.expected")
  gtk_run warmup "$TINY" "$WORK/gtk.tiny.expected" # fonts, icons and caches; not counted
  for ((i = 1; i <= RUNS; i++)); do
    timed gtk.search "$REPORT" --utf8 --settings="$WORK/cfg/lodwen/lodwen.ini" "$CORPUS"
    timed gtk.tiny.search "$REPORT" --utf8 --settings="$WORK/cfg/lodwen/lodwen.ini" "$TINY"
    gtk_run gtk.tiny "$TINY" "$WORK/gtk.tiny.expected"
    gtk_run gtk.total "$CORPUS" "$WORK/gtk.expected"
    echo "  run $i: $(tail -n 1 "$WORK/fig.gtk.total" 2>/dev/null) ms to the notice," \
      "search alone $(tail -n 1 "$WORK/fig.gtk.search") ms" >&2
  done
  gtk_end_holders
fi

# --- the Windows program under Wine ---------------------------------------------------
WIN_BUILD=$LODWEN_ROOT/build/windows
PREFIX_KEPT=
if [ -n "${LODWEN_BENCH_WINEPREFIX:-}" ] && [ -d "$LODWEN_BENCH_WINEPREFIX" ]; then
  PREFIX_KEPT=1
fi
export WINEPREFIX=${LODWEN_BENCH_WINEPREFIX:-$WORK/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
windows_cleanup() {
  wants windows || return 0
  [ -d "$WINEPREFIX" ] && timeout 20 "$WINESERVER" -k 2>/dev/null
  [ -z "$PREFIX_KEPT" ] && rm -rf "$WINEPREFIX"
  return 0
}
on_cleanup windows_cleanup

# The probe (scripts/wine.sh) reads a report of many megabytes off the
# clipboard: it gets longer than its usual minute.
WINE_TIMEOUT=120
# A long run's progress window bears the same caption and may come first;
# the box is any other window of that caption (asked through Win32, so only
# when the caption matches).
win_box() {
  local w
  [ "$(xdotool getwindowname "$1" 2>/dev/null)" = Lodwen ] &&
    w=$(probe find "$(hex Lodwen)" 0) &&
    [ "$(probe info "$w" | head -1 | field class)" != LodwenProgress ]
}
# The Wine server of this prefix: where the clipboard's data lives once
# handed over.
wineserver_pid() {
  local p
  for p in $(pids_with_env "WINEPREFIX=$WINEPREFIX"); do
    [[ $(readlink "/proc/$p/exe") == */wineserver* ]] && echo "$p"
  done
}

# win_run NAME FILE EXPECTED: as gtk_run; NAME.holder is the Wine server's
# resident size while the notice shows.
win_run() {
  local name=$1 file=$2 expected=$3 start pid box server served
  drain_maps
  rm -f "$WORK/win.rss"
  server=$(wineserver_pid | head -1)
  served=$(cpu_ticks "$server")
  start=${EPOCHREALTIME/[.,]/}
  background /usr/bin/time -f %M -o "$WORK/win.rss" env LODWEN_BENCH_RUN="$WORK" LC_ALL=ja_JP.UTF-8 \
    "$WINE" "$APP/Lodwen.exe" "$(winpath "$file")" >/dev/null 2>"$WORK/win.err"
  pid=$!
  noticed "$pid" "Windows $name" win_box "$WORK/win.err" "$start" || return 1
  # The program's CPU time and what the Wine server spent meanwhile.
  record "$name.cpu" "$((($(run_ticks) + $(cpu_ticks "$server") - served) * TICK_MS))"
  [ -n "$server" ] && record "$name.holder" "$(status_kib "$server" VmRSS)"
  box=$(find_window Lodwen)
  if [ -z "$box" ]; then
    problem "Windows $name: the notice is not found through Win32"
  elif [ "$(box_text "$box" | head -1)" != \
    "$(hex 結果をクリップボードに格納しました)" ]; then
    problem "Windows $name: a box other than the notice: $(probe info "$box" | head -3)"
  else
    probe_raw clip >"$WORK/clip"
    clip_is "Windows $name: CF_TEXT" "$expected"
  fi
  [ -n "$box" ] && press_ok "$box"
  run_ended "$pid" "Windows $name" "$WORK/win.err" "$WORK/win.rss"
}

if wants windows; then
  echo "--- Windows program under Wine ($RUNS runs each)" >&2
  [ -n "$PREFIX_KEPT" ] || {
    echo "making the Wine prefix $WINEPREFIX (not timed) ..." >&2
    boot_wine_prefix
    use_japanese_fonts_without_window_manager
  }
  # Wine's clipboard lives as long as a Wine process of the prefix does.
  # (No deadline: it lives as long as the benchmark.)
  background env LC_ALL=ja_JP.UTF-8 "$WINE" "$PROBE" idle >"$WORK/idle.out"
  wait_for 60 held "$WORK/idle.out" || die "the clipboard keeper starts"

  APP=$WORK/win-app
  mkdir -p "$APP"
  cp "$WIN_BUILD/lodwen.exe" "$APP/Lodwen.exe" # the boxes' title follows the file's name
  printf '%s' "$SETTINGS_TEXT" >"$APP/lodwen.ini"
  WIN_REPORT=("$WINE" "$WIN_BUILD/lodwen-report.exe" "--settings=$(winpath "$APP/lodwen.ini")")
  win_report() { LC_ALL=ja_JP.UTF-8 "${WIN_REPORT[@]}" "$@"; }
  win_report "$(winpath "$CORPUS")" >"$WORK/win.expected" || die "lodwen-report.exe on the corpus"
  win_report "$(winpath "$TINY")" >"$WORK/win.tiny.expected" || die "lodwen-report.exe on the tiny file"
  # The reference itself checked against the native build's bytes: the same
  # but for the header, which the Linux texts give in UTF-8.
  if ! cmp -s "$WORK/win.expected" <(
    "$LODWEN_ROOT/build/bench/lodwen-report" --settings="$APP/lodwen.ini" "$CORPUS" |
      { IFS= read -r header; printf '%s\n' "$header" | iconv -f UTF-8 -t CP932; cat; }
  ); then
    problem "lodwen-report.exe and the native lodwen-report disagree on the corpus"
  fi
  WIN_BYTES=$(stat -c %s "$WORK/win.expected")
  win_run warmup "$TINY" "$WORK/win.tiny.expected" # not counted
  for ((i = 1; i <= RUNS; i++)); do
    timed win.search env LC_ALL=ja_JP.UTF-8 "${WIN_REPORT[@]}" "$(winpath "$CORPUS")"
    timed win.tiny.search env LC_ALL=ja_JP.UTF-8 "${WIN_REPORT[@]}" "$(winpath "$TINY")"
    win_run win.tiny "$TINY" "$WORK/win.tiny.expected"
    win_run win.total "$CORPUS" "$WORK/win.expected"
    echo "  run $i: $(tail -n 1 "$WORK/fig.win.total" 2>/dev/null) ms to the notice," \
      "search alone $(tail -n 1 "$WORK/fig.win.search") ms" >&2
  done
fi

# --- the table ------------------------------------------------------------------
mib() {
  if [ "$1" = - ]; then echo -; else awk -v k="$1" 'BEGIN { printf "%.0f\n", k / 1024 }'; fi
}
minus() { [ "$1" = - ] || [ "$2" = - ] && echo - || echo $(($1 - $2)); }
# wall_and_cpu FIGURE: "WALL / CPU" of its medians.
wall_and_cpu() { echo "$(median "$1") / $(median "$1.cpu")"; }
column() {  # PROGRAM(gtk|win) BYTES: the column's values, one a line
  local p=$1 total search startup startup_cpu
  total=$(median "$p.total")
  search=$(median "$p.search")
  startup=$(minus "$(median "$p.tiny")" "$(median "$p.tiny.search")")
  startup_cpu=$(minus "$(median "$p.tiny.cpu")" "$(median "$p.tiny.search.cpu")")
  echo "$2"
  wall_and_cpu "$p.total"
  wall_and_cpu "$p.search"
  minus "$total" "$search"
  echo "$startup / $startup_cpu"
  echo "$(minus "$(minus "$total" "$search")" "$startup") /" \
    "$(minus "$(minus "$(median "$p.total.cpu")" "$(median "$p.search.cpu")")" "$startup_cpu")"
  mib "$(median "$p.total.rss")"
  mib "$(median "$p.search.rss")"
  mib "$(median "$p.total.holder")"
}
labels=(
  "report bytes"
  "launch -> notice (ms, wall / CPU)"
  "search alone (ms, wall / CPU)"
  "total - search (ms, wall)"
  "start-up, one-line file (ms, wall / CPU)"
  "hand-over ~ total - search - start-up"
  "program peak RSS (MiB)"
  "search alone peak RSS (MiB)"
  "holder RSS (MiB)"
)
mapfile -t gtk_col < <(if wants gtk; then column gtk "$GTK_BYTES"; else printf -- '-\n%.0s' {1..9}; fi)
mapfile -t win_col < <(if wants windows; then column win "$WIN_BYTES"; else printf -- '-\n%.0s' {1..9}; fi)
echo
echo "== medians of $RUNS runs; corpus $CORPUS_BYTES bytes, every line matching (load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg) at the end, $(nproc) cores)"
printf '%-40s %16s %16s\n' "" "GTK (X11)" "Windows (Wine)"
for ((i = 0; i < ${#labels[@]}; i++)); do
  printf '%-40s %16s %16s\n' "${labels[i]}" "${gtk_col[i]}" "${win_col[i]}"
done
cat <<'EOF'

search alone: lodwen-report on the same file and settings, output to /dev/null
  (GTK: lodwen-report --utf8; Windows: lodwen-report.exe under Wine).
start-up: the same run on a one-line file, minus lodwen-report on that file:
  the program's start, its notice and a tiny hand-over.
CPU: user and system time up to the notice of the program and of what it
  started (GTK: the holder), with the Wine server's for the Windows program;
  counted in ticks of the kernel's clock, so steadier than wall times when
  other work shares the cores.
program peak RSS: /usr/bin/time over the whole run (GTK: it includes the
  holder's first process, which lodwen waits for).
holder RSS: GTK: VmHWM of the processes the program left behind (its
  clipboard holder) while the notice shows; Windows: VmRSS of the Wine
  server, which keeps the clipboard's data, while the notice shows.
EOF
if [ "$failed" -ne 0 ]; then
  echo "some runs failed (see above): the figures are incomplete" >&2
  exit 1
fi
exit 0
