#!/usr/bin/env bash
# lodwen-report on many files from a file server far away, beside ripgrep
# (its own two threads, and -j1) in the same run: a read-only FUSE view of a
# folder of real C headers that answers every lookup, open and read after a
# set latency (bench/slow_share.py; no entry, attribute or page cache, so
# every run goes over the "wire"), then the same files from the local page
# cache, and lodwen-report's peak memory for few and many files.
#
#   bench/share.sh                  this tree's lodwen-report
#   LODWEN_BEFORE=PATH bench/share.sh
#                                   and another build's beside it (say main's),
#                                   timed in the same run on the same share
#   LODWEN_AFTER=PATH               a given lodwen-report instead of this tree's
#
# Environment: SHARE_FILES (files on the share, default 2000), LATENCIES
# (milliseconds, default "0.5 2 5"), RUNS (per latency, the best kept;
# default 2: the first run on a fresh mount is slower, whichever tool makes it), MEMORY_FILES (default "1000 10000"), LODWEN_BENCH_DIR.
# Needs root (or a user allowed to mount FUSE). Exits non-zero only when
# the tools disagree or a tool fails; figures never fail it.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

: "${SHARE_FILES:=2000}" "${LATENCIES:=0.5 2 5}" "${RUNS:=2}" "${MEMORY_FILES:=1000 10000}"
DIR=${LODWEN_BENCH_DIR:-/tmp/lodwen-bench}/share
KEY=EINVAL

need_packages python3 python3-fusepy fuse3 ripgrep time cmake ninja-build g++ >&2

AFTER=${LODWEN_AFTER:-$LODWEN_ROOT/build/release/lodwen-report}
if [ -z "${LODWEN_AFTER:-}" ]; then
  cmake --preset release -S "$LODWEN_ROOT" >/dev/null
  cmake --build "$LODWEN_ROOT/build/release" -j2 --target lodwen-report >/dev/null
fi
BEFORE=${LODWEN_BEFORE:-}

# ---- the folder: real text files, copied once --------------------------------
# One folder, as a selection from a share's folder is: every lookup then
# costs one round trip, not one per folder on the way.
if [ "$(cat "$DIR/stamp" 2>/dev/null)" != flat ]; then
  echo "copying /usr/include's headers to $DIR ..." >&2
  rm -rf "$DIR/headers"
  mkdir -p "$DIR/headers"
  (cd /usr/include && find . -name '*.h' -type f | sed 's|^\./||' | sort |
    tar -cf - -T - | tar -xf - -C "$DIR/headers" --transform 's|/|_|g')
  echo flat >"$DIR/stamp"
fi
WORK=$(mktemp -d)
MOUNT=$WORK/share
mkdir -p "$MOUNT"
server=
unmount() {
  if [ -n "$server" ]; then
    fusermount -u "$MOUNT" 2>/dev/null || umount -l "$MOUNT" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}
trap 'unmount; rm -rf "$WORK"' EXIT

(cd "$DIR/headers" && find . -maxdepth 1 -name '*.h' -type f | sed 's|^\./||' | sort) >"$WORK/all"
ALL_COUNT=$(wc -l <"$WORK/all")
# Spread over the whole tree, so that some of them hold the key.
awk -v n="$SHARE_FILES" -v all="$ALL_COUNT" 'NR * n % all < n' "$WORK/all" | head -n "$SHARE_FILES" \
  >"$WORK/share-names"
# The local list is every header; the memory lists repeat it as needed.
sed "s|^|$DIR/headers/|" "$WORK/all" >"$WORK/local-list"

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
secs() { awk -v a="$1" 'BEGIN { printf "%.2f s", a }'; }

# run NAME LIST-OR-- COMMAND...: the best of RUNS wall-clock seconds into
# $WORK/NAME.time, the output into $WORK/NAME.out.
run() {
  local name=$1 best= t0 t1 took i
  shift
  for ((i = 0; i < RUNS; i++)); do
    t0=$(now)
    "$@" >"$WORK/$name.out"
    t1=$(now)
    took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v a="$took" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$took
    fi
  done
  echo "$best" >"$WORK/$name.time"
}
t() { cat "$WORK/$1.time"; }
rg_run() { rg "$@" || [ $? -eq 1 ]; }  # 1: nothing found

# The matching lines as "name:line", one way for every tool.
lodwen_hits() { tail -n +2 "$1" | cut -f1,2 | tr '\t' ':' | sort; }
rg_hits() { cut -d: -f1,2 "$1" | sed 's|^.*/||' | sort; }
agree() {  # agree LABEL A B
  if ! cmp -s "$2" "$3"; then
    echo "share.sh: $1 disagree" >&2
    diff "$2" "$3" | head -5 >&2
    exit 1
  fi
}
check() {  # check PREFIX
  lodwen_hits "$WORK/$1-after.out" >"$WORK/$1-after.hits"
  rg_hits "$WORK/$1-rg.out" >"$WORK/$1-rg.hits"
  rg_hits "$WORK/$1-rg1.out" >"$WORK/$1-rg1.hits"
  agree "$1: lodwen-report and rg" "$WORK/$1-after.hits" "$WORK/$1-rg.hits"
  agree "$1: lodwen-report and rg -j1" "$WORK/$1-after.hits" "$WORK/$1-rg1.hits"
  if [ -n "$BEFORE" ]; then agree "$1: the two lodwen-reports" "$WORK/$1-after.out" "$WORK/$1-before.out"; fi
}

echo "lodwen-report on a slow share: $SHARE_FILES of /usr/include's headers," \
  "key $KEY, best of $RUNS"
echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), THP: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null)"
for latency in $LATENCIES; do
  /usr/bin/python3 "$LODWEN_ROOT/bench/slow_share.py" "$DIR/headers" "$MOUNT" "$latency" &
  server=$!
  for _ in $(seq 50); do mountpoint -q "$MOUNT" && break; sleep 0.1; done
  mountpoint -q "$MOUNT" || { echo "share.sh: the share did not mount" >&2; exit 1; }
  sed "s|^|$MOUNT/|" "$WORK/share-names" >"$WORK/share-list"
  mapfile -t files <"$WORK/share-list"
  p=share-$latency
  if [ -n "$BEFORE" ]; then run "$p-before" "$BEFORE" --key="$KEY" --moji --files-from="$WORK/share-list"; fi
  run "$p-after" "$AFTER" --key="$KEY" --moji --files-from="$WORK/share-list"
  run "$p-rg" rg_run --no-mmap -F -n --with-filename "$KEY" -- "${files[@]}"
  run "$p-rg1" rg_run -j1 --no-mmap -F -n --with-filename "$KEY" -- "${files[@]}"
  unmount
  check "$p"
  line="  ${latency} ms: lodwen-report $(secs "$(t "$p-after")"), rg $(secs "$(t "$p-rg")"), rg -j1 $(secs "$(t "$p-rg1")")"
  line+=" -> $(ratio "$(t "$p-after")" "$(t "$p-rg")") x rg, $(ratio "$(t "$p-after")" "$(t "$p-rg1")") x rg -j1"
  if [ -n "$BEFORE" ]; then
    line+="; before $(secs "$(t "$p-before")") = $(ratio "$(t "$p-before")" "$(t "$p-rg")") x rg"
    line+=", after/before $(ratio "$(t "$p-after")" "$(t "$p-before")")"
  fi
  echo "$line   (load $(cut -d' ' -f1-3 /proc/loadavg))"
done

# ---- local, from the page cache ---------------------------------------------
xargs -a "$WORK/local-list" cat >/dev/null
mapfile -t files <"$WORK/local-list"
RUNS_SHARE=$RUNS
RUNS=5
if [ -n "$BEFORE" ]; then run local-before "$BEFORE" --key="$KEY" --moji --files-from="$WORK/local-list"; fi
run local-after "$AFTER" --key="$KEY" --moji --files-from="$WORK/local-list"
run local-rg rg_run --no-mmap -F -n --with-filename "$KEY" -- "${files[@]}"
run local-rg1 rg_run -j1 --no-mmap -F -n --with-filename "$KEY" -- "${files[@]}"
RUNS=$RUNS_SHARE
check local
line="local, page cache, $ALL_COUNT files (best of 5): lodwen-report $(secs "$(t local-after)"), rg $(secs "$(t local-rg)")"
line+=" -> $(ratio "$(t local-after)" "$(t local-rg)") x rg, $(ratio "$(t local-after)" "$(t local-rg1)") x rg -j1"
if [ -n "$BEFORE" ]; then
  line+="; before $(secs "$(t local-before)") = $(ratio "$(t local-before)" "$(t local-rg)") x rg"
fi
echo "$line   (load $(cut -d' ' -f1-3 /proc/loadavg))"

# ---- peak memory against the number of files ------------------------------
# On the share at the first latency, where the files are fetched ahead, and
# locally; the lists repeat the headers as needed.
first=${LATENCIES%% *}
/usr/bin/python3 "$LODWEN_ROOT/bench/slow_share.py" "$DIR/headers" "$MOUNT" "$first" &
server=$!
for _ in $(seq 50); do mountpoint -q "$MOUNT" && break; sleep 0.1; done
for count in $MEMORY_FILES; do
  for where in share local; do
    base=$([ $where = share ] && echo "$MOUNT" || echo "$DIR/headers")
    awk -v n="$count" -v base="$base" '{ names[NR] = $0 } END { for (i = 0; i < n; i++) print base "/" names[i % NR + 1] }' \
      "$WORK/all" >"$WORK/mem-list"
    /usr/bin/time -f %M -o "$WORK/mem" "$AFTER" --key="$KEY" --moji --files-from="$WORK/mem-list" >/dev/null
    echo "peak memory, $count files, $where: $(cat "$WORK/mem") KiB"
  done
done
unmount
