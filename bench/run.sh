#!/usr/bin/env bash
# Times lodwen-report beside ripgrep, GNU grep and a plain read() of the same
# files, after checking that every tool finds the same matching lines, and
# prints each goal's ratio and the peak memory.
#
#   bench/run.sh            the full corpus: a 1 GiB file, 10,000 files of 10 KiB
#   bench/run.sh --small    a small corpus, only to prove that everything works
#
# Dense reports: a file where a fifth of the lines hold the key and one where
# every line does, listed with case respected and ignored beside ripgrep,
# with each report's size beside the peak memory.
#
# The encoding rule (lodwen-report --utf8, the Linux program's search) is
# timed beside the plain byte search on the same files: a Shift-JIS file and
# its UTF-8 conversion, with a Japanese key and an ASCII one.
#
# Environment: LODWEN_BENCH_DIR (corpus directory, default /tmp/lodwen-bench),
# BIG_BYTES, SMALL_COUNT, SMALL_BYTES, DENSE_BYTES, EVERY_BYTES, ENC_BYTES,
# RUNS override the sizes.
# Exits non-zero only when the tools disagree or a tool fails; figures never
# fail it.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

if [ "${1:-}" = "--small" ]; then
  : "${BIG_BYTES:=$((8 << 20))}" "${SMALL_COUNT:=300}" "${EVERY_BYTES:=$((2 << 20))}" "${RUNS:=3}"
  : "${ENC_BYTES:=$((8 << 20))}" "${DENSE_BYTES:=$((8 << 20))}"
else
  : "${BIG_BYTES:=$((1 << 30))}" "${SMALL_COUNT:=10000}" "${EVERY_BYTES:=$((128 << 20))}" "${RUNS:=10}"
  : "${ENC_BYTES:=$((256 << 20))}" "${DENSE_BYTES:=$((256 << 20))}"
fi
: "${SMALL_BYTES:=10240}"
DIR=${LODWEN_BENCH_DIR:-/tmp/lodwen-bench}
KEY=QuartzMoth

need_packages g++ cmake ninja-build ripgrep hyperfine time grep libbenchmark-dev >&2

BUILD=$LODWEN_ROOT/build/bench
cmake -S "$LODWEN_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODWEN_BENCH=ON \
  -DLODWEN_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 >/dev/null
LODWEN=$BUILD/lodwen-report
READ=$BUILD/bench/lodwen_read_baseline

# ---- corpus (made once per size; the seed fixes every byte) ----------------
mkdir -p "$DIR"
stamp="v2 $BIG_BYTES $SMALL_COUNT $SMALL_BYTES $EVERY_BYTES $DENSE_BYTES $KEY"
if [ "$(cat "$DIR/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "making the corpus in $DIR ..." >&2
  rm -rf "$DIR/small" "$DIR"/*.txt "$DIR/stamp"
  mkdir -p "$DIR/small"
  "$BUILD/bench/lodwen_make_corpus" --big="$DIR/big.txt" --big-bytes="$BIG_BYTES" \
    --small-dir="$DIR/small" --small-count="$SMALL_COUNT" --small-bytes="$SMALL_BYTES" \
    --key="$KEY" --seed=1
  "$BUILD/bench/lodwen_make_corpus" --big="$DIR/every.txt" --big-bytes="$EVERY_BYTES" \
    --key="$KEY" --every=1 --seed=2
  "$BUILD/bench/lodwen_make_corpus" --big="$DIR/every2.txt" --big-bytes="$((2 * EVERY_BYTES))" \
    --key="$KEY" --every=1 --seed=2
  "$BUILD/bench/lodwen_make_corpus" --big="$DIR/dense.txt" --big-bytes="$DENSE_BYTES" \
    --key="$KEY" --every=5 --seed=4
  echo "$stamp" >"$DIR/stamp"
fi
# The Japanese key in Shift-JIS bytes on one line in 10,000 of a Shift-JIS
# corpus, and the same corpus converted to UTF-8 (the pairs that code page 932
# does not map dropped).
JKEY=検索キー
JKEY_SJIS=$(printf '%s' "$JKEY" | iconv -f UTF-8 -t CP932)
enc_stamp="v1 $ENC_BYTES"
if [ "$(cat "$DIR/enc-stamp" 2>/dev/null)" != "$enc_stamp" ]; then
  echo "making the encoding corpus in $DIR ..." >&2
  "$BUILD/bench/lodwen_make_corpus" --big="$DIR/enc-sjis.txt" --big-bytes="$ENC_BYTES" \
    --key="$JKEY_SJIS" --seed=3
  iconv -c -f CP932 -t UTF-8 "$DIR/enc-sjis.txt" >"$DIR/enc-utf8.txt" || true
  echo "$enc_stamp" >"$DIR/enc-stamp"
fi
cd "$DIR"
SMALL_FILES=$(printf '%s ' small/*.txt)
cat big.txt dense.txt every.txt every2.txt enc-sjis.txt enc-utf8.txt small/*.txt >/dev/null  # into the page cache

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# ---- the same matching lines from every tool --------------------------------
failed=0
same() {  # same LABEL FILE-A FILE-B
  if ! cmp -s "$2" "$3"; then
    echo "MISMATCH: $1 ($(wc -l <"$2") vs $(wc -l <"$3") lines)"
    diff "$2" "$3" | head -5
    failed=1
  fi
}
lodwen_lines() { "$LODWEN" "$@" | tail -n +2 | cut -f2 | tr -d '\r'; }
peer_lines() { "$@" | cut -d: -f1; }

lodwen_lines --moji --key="$KEY" big.txt >"$WORK/l-n"
peer_lines rg --no-mmap -F -n "$KEY" big.txt >"$WORK/r-n"
LC_ALL=C peer_lines grep -F -n "$KEY" big.txt >"$WORK/g-n"
same "listing: rg -n" "$WORK/l-n" "$WORK/r-n"
same "listing: grep -n" "$WORK/l-n" "$WORK/g-n"

lodwen_lines --key="$KEY" big.txt >"$WORK/l-i"
peer_lines rg --no-mmap -F -i -n "$KEY" big.txt >"$WORK/r-i"
LC_ALL=C peer_lines grep -F -i -n "$KEY" big.txt >"$WORK/g-i"
same "ignoring case: rg -i -n" "$WORK/l-i" "$WORK/r-i"
same "ignoring case: grep -i -n" "$WORK/l-i" "$WORK/g-i"

lodwen_lines --moji --line --key="$KEY" big.txt >"$WORK/l-c"
rg --no-mmap -F -c "$KEY" big.txt >"$WORK/r-c"
LC_ALL=C grep -F -c "$KEY" big.txt >"$WORK/g-c" || true
same "count: rg -c" "$WORK/l-c" "$WORK/r-c"
same "count: grep -c" "$WORK/l-c" "$WORK/g-c"

# shellcheck disable=SC2086
"$LODWEN" --moji --key="$KEY" $SMALL_FILES | tail -n +2 | cut -f1,2 | tr '\t' ':' | sort >"$WORK/l-s"
# shellcheck disable=SC2086
rg -j1 --no-mmap -F -n --with-filename "$KEY" $SMALL_FILES | cut -d: -f1,2 | sed 's|^small/||' |
  sort >"$WORK/r-s"
same "small files: rg -j1" "$WORK/l-s" "$WORK/r-s"

for dense in dense every; do
  lodwen_lines --moji --key="$KEY" $dense.txt >"$WORK/l-$dense"
  peer_lines rg --no-mmap -F -n "$KEY" $dense.txt >"$WORK/r-$dense"
  same "$dense.txt: rg -n" "$WORK/l-$dense" "$WORK/r-$dense"
  lodwen_lines --key="$KEY" $dense.txt >"$WORK/l-$dense-i"
  peer_lines rg --no-mmap -F -i -n "$KEY" $dense.txt >"$WORK/r-$dense-i"
  same "$dense.txt, ignoring case: rg -i -n" "$WORK/l-$dense-i" "$WORK/r-$dense-i"
done

# The encoding rule finds what the byte search finds with the key in the
# file's own bytes.
# (Through a settings file: hyperfine takes only UTF-8 command lines.)
printf '[main]\r\nkey=%s\r\nmoji=1\r\n' "$JKEY_SJIS" >"$WORK/sjis-key.ini"
lodwen_lines --settings="$WORK/sjis-key.ini" enc-sjis.txt >"$WORK/b-js"
lodwen_lines --utf8 --moji --key="$JKEY" enc-sjis.txt >"$WORK/u-js"
same "encoding rule, Japanese key, Shift-JIS" "$WORK/b-js" "$WORK/u-js"
lodwen_lines --moji --key="$JKEY" enc-utf8.txt >"$WORK/b-ju"
lodwen_lines --utf8 --moji --key="$JKEY" enc-utf8.txt >"$WORK/u-ju"
same "encoding rule, Japanese key, UTF-8" "$WORK/b-ju" "$WORK/u-ju"
lodwen_lines --utf8 --moji --key="$KEY" big.txt >"$WORK/u-n"
same "encoding rule, ASCII key, big.txt" "$WORK/l-n" "$WORK/u-n"

echo "matching lines: $(wc -l <"$WORK/l-n") of $(wc -l <big.txt) in big.txt ($(stat -c %s big.txt) bytes)," \
  "$(wc -l <"$WORK/l-s") in $SMALL_COUNT small files, $(wc -l <"$WORK/l-dense") of" \
  "$(wc -l <dense.txt) in dense.txt, $(wc -l <"$WORK/l-every") in every.txt"
if [ "$failed" -ne 0 ]; then
  echo "the tools disagree: no figures"
  exit 1
fi

# ---- timings -------------------------------------------------------------
# time_group NAME LABEL=COMMAND...: hyperfine's medians (seconds), one per
# command in order, land in $WORK/NAME; its own summary goes to stderr.
# With --shell first, the commands run through the shell (for globs).
time_group() {
  local shell=-N
  if [ "$1" = "--shell" ]; then
    shell=
    shift
  fi
  local name=$1 command args=()
  shift
  for command in "$@"; do args+=(--command-name "${command%%=*}" "${command#*=}"); done
  # shellcheck disable=SC2086
  hyperfine $shell --output=pipe --style=basic --warmup 1 --runs "$RUNS" \
    --export-csv "$WORK/$name.csv" "${args[@]}" >&2
  tail -n +2 "$WORK/$name.csv" | awk -F, '{ print $4 }' >"$WORK/$name"
  tail -n +2 "$WORK/$name.csv" | awk -F, '{ print $5 + $6 }' >"$WORK/$name.cpu"
}
median() { sed -n "$2p" "$WORK/$1"; }
cpu() { sed -n "$2p" "$WORK/$1.cpu"; }  # mean user + system seconds
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.1f ms", a * 1000 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
time_group list "lodwen-report=$LODWEN --moji --key=$KEY big.txt" \
  "rg -n=rg --no-mmap -F -n $KEY big.txt" "grep -n=env LC_ALL=C grep -F -n $KEY big.txt" \
  "read()=$READ big.txt"
time_group count "lodwen-report --line=$LODWEN --moji --line --key=$KEY big.txt" \
  "rg -c=rg --no-mmap -F -c $KEY big.txt" "grep -c=env LC_ALL=C grep -F -c $KEY big.txt"
time_group nocase "lodwen-report (case ignored)=$LODWEN --key=$KEY big.txt" \
  "rg -i -n=rg --no-mmap -F -i -n $KEY big.txt" "grep -i -n=env LC_ALL=C grep -F -i -n $KEY big.txt"
# A command line of 10,000 paths is longer than one argument may be, so the
# shell expands the list (hyperfine subtracts the shell's own start-up).
time_group --shell small "lodwen-report ($SMALL_COUNT files)=$LODWEN --moji --key=$KEY small/*.txt" \
  "rg -j1 -n ($SMALL_COUNT files)=rg -j1 --no-mmap -F -n $KEY small/*.txt" \
  "read() ($SMALL_COUNT files)=$READ small/*.txt"
# Dense reports, each lodwen-report run beside ripgrep's: rows 1-8 in pairs.
time_group dense \
  "lodwen-report (a fifth of lines)=$LODWEN --moji --key=$KEY dense.txt" \
  "rg -n (a fifth of lines)=rg --no-mmap -F -n $KEY dense.txt" \
  "lodwen-report (a fifth of lines; case ignored)=$LODWEN --key=$KEY dense.txt" \
  "rg -i -n (a fifth of lines)=rg --no-mmap -F -i -n $KEY dense.txt" \
  "lodwen-report (every line)=$LODWEN --moji --key=$KEY every.txt" \
  "rg -n (every line)=rg --no-mmap -F -n $KEY every.txt" \
  "lodwen-report (every line; case ignored)=$LODWEN --key=$KEY every.txt" \
  "rg -i -n (every line)=rg --no-mmap -F -i -n $KEY every.txt" \
  "lodwen-report (every line; twice the size)=$LODWEN --moji --key=$KEY every2.txt"

time_group encodings \
  "bytes: Japanese key in UTF-8=$LODWEN --moji --key=$JKEY enc-utf8.txt" \
  "rule: Japanese key in UTF-8=$LODWEN --utf8 --moji --key=$JKEY enc-utf8.txt" \
  "bytes: Japanese key (its Shift-JIS bytes) in Shift-JIS=$LODWEN --settings=$WORK/sjis-key.ini enc-sjis.txt" \
  "rule: Japanese key in Shift-JIS=$LODWEN --utf8 --moji --key=$JKEY enc-sjis.txt" \
  "bytes: ASCII key in UTF-8=$LODWEN --moji --key=$KEY enc-utf8.txt" \
  "rule: ASCII key in UTF-8=$LODWEN --utf8 --moji --key=$KEY enc-utf8.txt" \
  "bytes: ASCII key in big.txt=$LODWEN --moji --key=$KEY big.txt" \
  "rule: ASCII key in big.txt=$LODWEN --utf8 --moji --key=$KEY big.txt"

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
report_bytes=$("$LODWEN" --moji --key="$KEY" big.txt | wc -c)
peak_list=$(peak_kb "$LODWEN" --moji --key="$KEY" big.txt)
peak_count=$(peak_kb "$LODWEN" --moji --line --key="$KEY" big.txt)
peak_nocase=$(peak_kb "$LODWEN" --key="$KEY" big.txt)
peak_rg=$(peak_kb rg --no-mmap -F -n "$KEY" big.txt)

read_t=$(median list 4)
echo
echo "== medians of $RUNS runs, output to a pipe, files in the page cache"
echo "   on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), transparent huge pages:" \
  "$(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
echo "   (load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) cores;" \
  "with other work on the cores, wall times stretch and CPU times are the steadier figure)"
printf '%-34s %12s %12s %12s %12s\n' "" lodwen rg grep "read()"
printf '%-34s %12s %12s %12s %12s\n' "listing, case matters (-n)" "$(ms "$(median list 1)")" \
  "$(ms "$(median list 2)")" "$(ms "$(median list 3)")" "$(ms "$read_t")"
printf '%-34s %12s %12s %12s\n' "count (-c)" "$(ms "$(median count 1)")" \
  "$(ms "$(median count 2)")" "$(ms "$(median count 3)")"
printf '%-34s %12s %12s %12s\n' "listing, case ignored (-i -n)" "$(ms "$(median nocase 1)")" \
  "$(ms "$(median nocase 2)")" "$(ms "$(median nocase 3)")"
printf '%-34s %12s %12s %12s %12s\n' "$SMALL_COUNT small files (rg -j1)" "$(ms "$(median small 1)")" \
  "$(ms "$(median small 2)")" "" "$(ms "$(median small 3)")"
echo
echo "== goals (ratios of medians measured in this run)"
echo "1. lodwen / rg, listing:        $(ratio "$(median list 1)" "$(median list 2)")   (goal <= 1.0; CPU time $(ratio "$(cpu list 1)" "$(cpu list 2)"))"
echo "   lodwen / rg, count:          $(ratio "$(median count 1)" "$(median count 2)")   (goal <= 1.0; CPU time $(ratio "$(cpu count 1)" "$(cpu count 2)"))"
echo "   lodwen / rg, case ignored:   $(ratio "$(median nocase 1)" "$(median nocase 2)")   (goal <= 1.0; CPU time $(ratio "$(cpu nocase 1)" "$(cpu nocase 2)"))"
echo "2. grep / lodwen, listing:      $(ratio "$(median list 3)" "$(median list 1)")   (goal >= 5)"
echo "   grep / lodwen, count:        $(ratio "$(median count 3)" "$(median count 1)")   (goal >= 5)"
echo "   grep / lodwen, case ignored: $(ratio "$(median nocase 3)" "$(median nocase 1)")   (goal >= 5)"
read_cpu=$(cpu list 4)
echo "3. lodwen / read(), listing:    $(ratio "$(median list 1)" "$read_t")   (goal <= 1.5; CPU time $(ratio "$(cpu list 1)" "$read_cpu"))"
echo "   lodwen / read(), count:      $(ratio "$(median count 1)" "$read_t")   (goal <= 1.5; CPU time $(ratio "$(cpu count 1)" "$read_cpu"))"
echo "   lodwen / read(), case ign.:  $(ratio "$(median nocase 1)" "$read_t")   (goal <= 1.5; CPU time $(ratio "$(cpu nocase 1)" "$read_cpu"))"
limit_kb=$((16 * 1024 + report_bytes / 1024))
echo "4. peak RSS, listing:  ${peak_list} KiB (report ${report_bytes} bytes; goal <= ${limit_kb} KiB)"
echo "   peak RSS, count:    ${peak_count} KiB;  case ignored: ${peak_nocase} KiB;  rg -n: ${peak_rg} KiB"
echo "5. lodwen / rg -j1, $SMALL_COUNT files: $(ratio "$(median small 1)" "$(median small 2)")   (goal <= 1.0; CPU time $(ratio "$(cpu small 1)" "$(cpu small 2)"))"
echo "6. dense reports, listing: lodwen / rg wall time (goal <= 0.8), CPU time (goal <= 1.0) and peak"
echo "   memory (goal <= report + 16 MiB); minor page faults and system time of one run each, output"
echo "   to a pipe (each fresh page of the report is a fault, dear on a virtual machine)"
printf '   %-32s %9s %9s %5s %5s %11s %11s %8s %8s %7s %7s\n' "" lodwen rg ratio CPU report \
  "peak RSS" "faults" "rg" "sys" "rg"
# One run's minor faults and system time, output to a pipe: "FAULTS SECONDS".
faults_sys() {
  /usr/bin/time -o "$WORK/time" -f '%R %S' "$@" | cat >/dev/null
  tail -n 1 "$WORK/time"
}
dense_row() {  # LABEL ROW FILE RG-OPTIONS -- LODWEN-OPTIONS...
  local label=$1 row=$2 file=$3 rg_options=$4 bytes peak ours theirs
  shift 4
  bytes=$("$LODWEN" "$@" --key="$KEY" "$file" | wc -c)
  peak=$(peak_kb "$LODWEN" "$@" --key="$KEY" "$file")
  read -r -a ours <<<"$(faults_sys "$LODWEN" "$@" --key="$KEY" "$file")"
  # shellcheck disable=SC2086
  read -r -a theirs <<<"$(faults_sys rg --no-mmap -F $rg_options "$KEY" "$file")"
  printf '   %-32s %9s %9s %5s %5s %7s KiB %7s KiB %8s %8s %6ss %6ss%s\n' "$label" \
    "$(ms "$(median dense "$row")")" "$(ms "$(median dense $((row + 1)))")" \
    "$(ratio "$(median dense "$row")" "$(median dense $((row + 1)))")" \
    "$(ratio "$(cpu dense "$row")" "$(cpu dense $((row + 1)))")" $((bytes / 1024)) "$peak" \
    "${ours[0]}" "${theirs[0]}" "${ours[1]}" "${theirs[1]}" \
    "$([ "$peak" -le $((bytes / 1024 + 16 * 1024)) ] || echo '  (over the memory goal)')"
}
dense_row "a fifth of lines, case matters" 1 dense.txt "-n" --moji
dense_row "a fifth of lines, case ignored" 3 dense.txt "-i -n"
dense_row "every line, case matters" 5 every.txt "-n" --moji
dense_row "every line, case ignored" 7 every.txt "-i -n"
echo "   every line, $((2 * EVERY_BYTES)) bytes over $EVERY_BYTES: $(ms "$(median dense 9)") over $(ms "$(median dense 5)")" \
  "(ratio $(ratio "$(median dense 9)" "$(median dense 5)"), linear = 2.0)"
echo "7. the encoding rule (--utf8) against the byte search, same files, listing ($ENC_BYTES-byte corpora; big.txt):"
enc_row() {  # LABEL ROW-OF-BYTES ROW-OF-UTF8
  printf '   %-38s %10s %10s   ratio %s\n' "$1" "$(ms "$(median encodings "$2")")" \
    "$(ms "$(median encodings "$3")")" "$(ratio "$(median encodings "$3")" "$(median encodings "$2")")"
}
printf '   %-38s %10s %10s\n' "" bytes --utf8
enc_row "Japanese key, UTF-8 file" 1 2
enc_row "Japanese key, Shift-JIS file" 3 4
enc_row "ASCII key, UTF-8 file" 5 6
enc_row "ASCII key, big.txt (Shift-JIS lines)" 7 8
echo "8. the desktop programs' progress counters: the same search with every read counted and"
echo "   checked for a stop, against the plain one (in-process, 64 MiB in memory, medians of CPU time)"
SEARCH_BENCH=$BUILD/bench/lodwen_search_bench
if [ -x "$SEARCH_BENCH" ]; then
  # Interleaved repetitions, so that a noisy moment falls on both sides alike.
  "$SEARCH_BENCH" --benchmark_filter='^BM_Progress/' --benchmark_repetitions="$RUNS" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | tr -d '"' | awk -F, '
      $1 ~ /_median$/ { sub(/_median$/, "", $1); split($1, arg, "/"); cpu[arg[2] "/" arg[3]] = $4 }
      END {
        printf "   sparse (1 line in 10,000): plain %.2f ms, counted %.2f ms, ratio %.3f\n",
          cpu["0/10000"], cpu["1/10000"], cpu["1/10000"] / cpu["0/10000"]
        printf "   dense (every line listed): plain %.2f ms, counted %.2f ms, ratio %.3f\n",
          cpu["0/1"], cpu["1/1"], cpu["1/1"] / cpu["0/1"]
      }'
else
  echo "   (lodwen_search_bench not built: Google Benchmark missing)"
fi
