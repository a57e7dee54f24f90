#!/usr/bin/env bash
# lodwen.exe under Wine on the slow share of bench/share.sh (a read-only FUSE
# view of /usr/include's headers answering every lookup, open and read after
# LATENCY ms), in a fresh Japanese prefix (code page 932): the time from its
# start to its notice, and the clipboard's bytes checked against the native
# lodwen-report's report of the same files.
#
#   bench/share_wine.sh                      this tree's lodwen.exe
#   LODWEN_BEFORE_EXE=PATH bench/share_wine.sh
#                                            and another build's beside it
#
# Environment: SHARE_FILES (default 400: the names are on lodwen.exe's command
# line, which Windows caps at 32,767 characters), LATENCY (default 2), RUNS
# (default 1, the best kept). Needs root (or a user allowed to mount FUSE).
# Exits non-zero only when a report differs or a program fails; figures
# never fail it.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../scripts/lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
# shellcheck source=scripts/wine.sh
source "$LODWEN_ROOT/scripts/wine.sh"

: "${SHARE_FILES:=400}" "${LATENCY:=2}" "${RUNS:=1}"
DIR=${LODWEN_BENCH_DIR:-/tmp/lodwen-bench}/share
KEY=EINVAL

harness_begin share-wine lws
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"
need_packages python3 python3-fusepy fuse3 cmake ninja-build g++ g++-mingw-w64-x86-64 wine64 \
  fonts-wine libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 \
  libxxf86vm1 xvfb xdotool fonts-ipafont-gothic >&2 || die "packages installed"
need_japanese_locale || die "the ja_JP.UTF-8 locale"

if [ -z "${LODWEN_AFTER_EXE:-}" ]; then
  cmake --preset windows -S "$LODWEN_ROOT" >"$WORK/build.log" 2>&1
  cmake --build "$LODWEN_ROOT/build/windows" -j2 --target lodwen lodwen-probe >>"$WORK/build.log" 2>&1 ||
    die "windows build" "$(tail -20 "$WORK/build.log")"
fi
AFTER_EXE=${LODWEN_AFTER_EXE:-$LODWEN_ROOT/build/windows/lodwen.exe}
BEFORE_EXE=${LODWEN_BEFORE_EXE:-}
NATIVE=$LODWEN_ROOT/build/release/lodwen-report
[ -x "$NATIVE" ] || {
  cmake --preset release -S "$LODWEN_ROOT" >/dev/null
  cmake --build "$LODWEN_ROOT/build/release" -j2 --target lodwen-report >/dev/null
}

# The same flat folder as bench/share.sh's.
if [ "$(cat "$DIR/stamp" 2>/dev/null)" != flat ]; then
  rm -rf "$DIR/headers"
  mkdir -p "$DIR/headers"
  (cd /usr/include && find . -name '*.h' -type f | sed 's|^\./||' | sort |
    tar -cf - -T - | tar -xf - -C "$DIR/headers" --transform 's|/|_|g')
  echo flat >"$DIR/stamp"
fi
(cd "$DIR/headers" && find . -maxdepth 1 -name '*.h' -type f | sed 's|^\./||' | sort) >"$WORK/all"
ALL_COUNT=$(wc -l <"$WORK/all")
awk -v n="$SHARE_FILES" -v all="$ALL_COUNT" 'NR * n % all < n' "$WORK/all" | head -n "$SHARE_FILES" \
  >"$WORK/names"

MOUNT=$WORK/s
mkdir -p "$MOUNT"
# shellcheck disable=SC2317 # run through on_cleanup
share_cleanup() {
  [ -d "$WINEPREFIX" ] && timeout 20 "$WINESERVER" -k 2>/dev/null
  fusermount -u "$MOUNT" 2>/dev/null || true
}
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
on_cleanup share_cleanup
background /usr/bin/python3 "$LODWEN_ROOT/bench/slow_share.py" "$DIR/headers" "$MOUNT" "$LATENCY"
wait_for 10 mountpoint -q "$MOUNT" || die "the share mounts"

start_xvfb 1024x768x24 || die "Xvfb starts"
echo "making the Wine prefix (not timed) ..." >&2
boot_wine_prefix
use_japanese_fonts_without_window_manager
background env LC_ALL=ja_JP.UTF-8 "$WINE" "$PROBE" idle >"$WORK/idle.out"
wait_for 60 held "$WORK/idle.out" || die "the clipboard keeper starts"

SETTINGS=$'[main]\r\nkey='$KEY$'\r\nmoji=1\r\nline=0\r\ncmt=0\r\n'
printf '%s' "$SETTINGS" >"$WORK/lodwen.ini"
# The report as lodwen.exe puts it on the clipboard: the native report of
# the same files (locally), its header in code page 932.
sed "s|^|$DIR/headers/|" "$WORK/names" >"$WORK/local-list"
"$NATIVE" --settings="$WORK/lodwen.ini" --files-from="$WORK/local-list" |
  { IFS= read -r header; printf '%s\n' "$header" | iconv -f UTF-8 -t CP932; cat; } >"$WORK/expected"
mapfile -t arguments < <(while read -r name; do winpath "$MOUNT/$name"; echo; done <"$WORK/names")

# The notice, not the progress window that bears the same caption.
notice_up() {
  local w
  for w in $(xdotool search --name '^Lodwen$' 2>/dev/null); do
    w=$(probe find "$(hex Lodwen)" 0) || continue
    [ "$(probe info "$w" | head -1 | field class)" != LodwenProgress ] && return 0
  done
  return 1
}
# win_run NAME EXE: seconds from the start to the notice, into $WORK/NAME.time.
win_run() {
  local name=$1 app=$WORK/$1 best= start end box took i
  mkdir -p "$app"
  cp "$2" "$app/Lodwen.exe"
  cp "$WORK/lodwen.ini" "$app/lodwen.ini"
  for ((i = 0; i < RUNS; i++)); do
    start=${EPOCHREALTIME/[.,]/}
    env LC_ALL=ja_JP.UTF-8 "$WINE" "$app/Lodwen.exe" "${arguments[@]}" >/dev/null 2>"$WORK/$name.err" &
    local pid=$!
    end=
    for ((n = 0; n < 12000; n++)); do
      if xdotool search --name '^Lodwen$' >/dev/null 2>&1; then
        end=${EPOCHREALTIME/[.,]/}
        notice_up && break
        end=
      fi
      sleep 0.05
    done
    [ -n "$end" ] || die "$name: no notice" "$(cat "$WORK/$name.err")"
    box=$(find_window Lodwen)
    [ "$(box_text "$box")" = "$(hex 結果をクリップボードに格納しました)" ] ||
      die "$name: a box other than the notice" "$(probe info "$box" | head -3)"
    probe_raw clip >"$WORK/$name.clip"
    cmp -s "$WORK/$name.clip" "$WORK/expected" ||
      die "$name: the clipboard is not lodwen-report's report" \
        "$(cmp "$WORK/$name.clip" "$WORK/expected" 2>&1 | head -3)"
    press_ok "$box"
    wait "$pid" || die "$name: lodwen.exe failed"
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) / 1e6 }')
    if [ -z "$best" ] || awk -v a="$took" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$took; fi
  done
  echo "$best" >"$WORK/$name.time"
}

echo "lodwen.exe under Wine on a slow share: $SHARE_FILES headers at $LATENCY ms, key $KEY," \
  "best of $RUNS, start to notice"
echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), THP: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null)"
[ -n "$BEFORE_EXE" ] && win_run before "$BEFORE_EXE"
win_run after "$AFTER_EXE"
line="  lodwen.exe $(awk -v a="$(cat "$WORK/after.time")" 'BEGIN { printf "%.2f s", a }')"
if [ -n "$BEFORE_EXE" ]; then
  line+="; before $(awk -v a="$(cat "$WORK/before.time")" 'BEGIN { printf "%.2f s", a }')"
  line+=", after/before $(awk -v a="$(cat "$WORK/after.time")" -v b="$(cat "$WORK/before.time")" 'BEGIN { printf "%.2f", a / b }')"
fi
echo "$line; the clipboard holds lodwen-report's report ($(stat -c %s "$WORK/expected") bytes)" \
  "  (load $(cut -d' ' -f1-3 /proc/loadavg))"

# The harness ends its background processes on exit; their ends are no failure.
set +e
exit 0
