#!/usr/bin/env bash
# Runs lodwen-report against every case of a hostile-input table and checks
# its exact standard output, standard error and exit code, each run under a
# time limit and an address-space cap, printing its time and peak memory.
#   run.sh LODWEN_REPORT [TABLE]
# The table (cases.txt beside this script by default) is a list of blocks:
#   case NAME          starts a case; it runs in its own empty directory
#   make SHELL         prepares the inputs there (may repeat)
#   run WORDS          lodwen-report's arguments, as shell words
#   exit N             the expected exit code (default 0)
#   out TEXT           expected standard output, printf %b escapes (lines join)
#   out-from SHELL     expected standard output is what this independent
#                      generator prints; compared through SHA-256 (huge reports)
#   err TEXT           expected standard error, printf %b escapes (lines join)
#   limit SECONDS MB   time limit and address-space cap (default 20 s, 512 MB)
#   ratio-to NAME      also print this case's time over that earlier case's
#   memory-to NAME     also print this case's peak memory over that earlier
#                      case's
set -uo pipefail

bin=$(realpath "$1")
table=$(realpath "${2:-$(dirname "$0")/cases.txt}")
[ -x "$bin" ] || { echo "no executable: $bin" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "GNU time is missing (package time)" >&2; exit 2; }
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../../scripts/lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin "hostile inputs" lodwen-hostile

declare -A seconds_of kilobytes_of

show_difference() {
  local want=$1 got=$2 what=$3
  echo "$what differs:"
  echo "  expected: $(head -c 300 "$want" | od -An -c | head -5 | tr -s ' ' | tr '\n' ' ')"
  echo "  got:      $(head -c 300 "$got" | od -An -c | head -5 | tr -s ' ' | tr '\n' ' ')"
}

# Runs the case read so far; one check, named by the case, with its time and
# peak memory.
run_case() {
  [ -n "$name" ] || return 0
  local dir="$WORK/$name" rc rss elapsed problems=()
  mkdir -p "$dir" && cd "$dir" || return 1
  local cmd
  for cmd in "${makes[@]}"; do
    # A generator cut short by "head" dies of SIGPIPE; that is no failure here.
    if ! (set +o pipefail && eval "$cmd"); then
      fail "$name" "setup failed: $cmd"
      cd "$WORK" || return 1
      return
    fi
  done
  local -a args
  eval "args=($run_words)"
  local cap=$((limit_mb * 1024 * 1024))
  local measured=(/usr/bin/time -q -f '%M %e' -o "$WORK/$name.usage"
    timeout -k 5 "$limit_s" prlimit --as="$cap" -- "$bin" "${args[@]}")
  if [ -n "$out_from" ]; then
    { "${measured[@]}" 2>"$WORK/$name.err"; echo $? >"$WORK/$name.rc"; } |
      sha256sum >"$WORK/$name.got"
    (eval "$out_from") | sha256sum >"$WORK/$name.want"
  else
    "${measured[@]}" >"$WORK/$name.got" 2>"$WORK/$name.err"
    echo $? >"$WORK/$name.rc"
    printf '%b' "$want_out" >"$WORK/$name.want"
  fi
  rc=$(cat "$WORK/$name.rc")
  read -r rss elapsed <"$WORK/$name.usage" || { rss=0; elapsed=0; }
  seconds_of[$name]=$elapsed
  kilobytes_of[$name]=$rss
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    problems+=("did not finish within $limit_s s")
  elif [ "$rc" != "$want_exit" ]; then
    problems+=("exit code $rc, expected $want_exit")
  fi
  if ! cmp -s "$WORK/$name.want" "$WORK/$name.got"; then
    problems+=("$(show_difference "$WORK/$name.want" "$WORK/$name.got" "standard output")")
  fi
  printf '%b' "$want_err" >"$WORK/$name.want-err"
  if ! cmp -s "$WORK/$name.want-err" "$WORK/$name.err"; then
    problems+=("$(show_difference "$WORK/$name.want-err" "$WORK/$name.err" "standard error")")
  fi
  local note=""
  if [ -n "$ratio_to" ] && [ -n "${seconds_of[$ratio_to]:-}" ]; then
    note=$(awk -v a="$elapsed" -v b="${seconds_of[$ratio_to]}" -v o="$ratio_to" \
      'BEGIN { if (b > 0) printf ", %.2f times the time of %s", a / b, o }')
  fi
  if [ -n "$memory_to" ] && [ -n "${kilobytes_of[$memory_to]:-}" ]; then
    note+=$(awk -v a="$rss" -v b="${kilobytes_of[$memory_to]}" -v o="$memory_to" \
      'BEGIN { if (b > 0) printf ", %.2f times the peak of %s", a / b, o }')
  fi
  local usage
  usage=$(printf '%6.2f s %6d MB peak%s' "$elapsed" $((rss / 1024)) "$note")
  if [ ${#problems[@]} -eq 0 ]; then
    pass "$(printf '%-34s %s' "$name" "$usage")"
  else
    fail "$name" "${problems[@]}" "$usage"
  fi
  cd "$WORK" && rm -rf "$dir"
}

reset_case() {
  name=$1 makes=() run_words="" want_exit=0 want_out="" want_err="" out_from=""
  limit_s=20 limit_mb=512 ratio_to="" memory_to=""
}

reset_case ""
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in '' | '#'*) continue ;; esac
  word=${line%% *}
  rest=""
  [ "$word" != "$line" ] && rest=${line#* }
  case "$word" in
    case) run_case; reset_case "$rest" ;;
    make) makes+=("$rest") ;;
    run) run_words=$rest ;;
    exit) want_exit=$rest ;;
    out) want_out+=$rest ;;
    out-from) out_from=$rest ;;
    err) want_err+=$rest ;;
    limit) read -r limit_s limit_mb <<<"$rest" ;;
    ratio-to) ratio_to=$rest ;;
    memory-to) memory_to=$rest ;;
    *) echo "bad table line: $line" >&2; exit 2 ;;
  esac
done <"$table"
run_case

finish
