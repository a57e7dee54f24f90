#!/usr/bin/env bash
# Hostile input and faults: every fuzz target for a bounded time from its
# seed corpus, the unit suite under AddressSanitizer and UBSan, the line
# search's tests (parts on threads among them) under ThreadSanitizer, the
# hostile-input table against lodwen-report, and the settings-save faults.
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin 60-robustness lodwen-robustness
{ need_core_packages && need_packages clang libclang-rt-14-dev time strace; } || die "packages installed"

FUZZ_SECONDS=${LODWEN_FUZZ_SECONDS:-45}

section "unit suite under AddressSanitizer and UndefinedBehaviorSanitizer"
if build_preset asan >/dev/null && ctest --preset asan -j2 >"$WORK/asan.log" 2>&1; then
  tail -3 "$WORK/asan.log"
  pass asan
else
  fail asan "$(tail -40 "$WORK/asan.log")"
fi

section "the search in parts, and its stop, under ThreadSanitizer"
if build_preset tsan >/dev/null &&
  TSAN_OPTIONS=halt_on_error=1 "$LODWEN_ROOT/build/tsan/tests/lodwen_tests" \
    --gtest_filter='LineSearchFast.*:SearchProgressStop.*:ProgressRunTest.*' >"$WORK/tsan.log" 2>&1; then
  tail -1 "$WORK/tsan.log"
  pass tsan
else
  fail tsan "$(tail -40 "$WORK/tsan.log")"
fi

section "fuzz targets, ${FUZZ_SECONDS} s each"
if build_preset fuzz >/dev/null; then
  for target in fuzz_batch_search fuzz_batch_search_ubsan fuzz_settings_file \
    fuzz_profile_integer fuzz_command_line fuzz_text_decoding; do
    exe=$LODWEN_ROOT/build/fuzz/tests/fuzz/$target
    seeds=$LODWEN_ROOT/tests/fuzz/corpus/${target%_ubsan}
    corpus=$WORK/corpus-$target
    log=$WORK/$target.log
    mkdir -p "$corpus"
    cp -r "$seeds"/. "$corpus"/ 2>/dev/null
    # Findings go to the scratch directory, never into the repository.
    if (cd "$corpus" && timeout $((FUZZ_SECONDS + 60)) "$exe" -max_total_time="$FUZZ_SECONDS" \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "$corpus" >"$log" 2>&1); then
      pass "$target: $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') executions"
    else
      fail "$target" "$(tail -40 "$log")"
    fi
    rm -rf "$corpus" "$log"
  done
else
  fail fuzz-build
fi

section "hostile-input table against lodwen-report"
build_preset release >/dev/null
expect hostile bash "$LODWEN_ROOT/tests/hostile/run.sh" "$LODWEN_ROOT/build/release/lodwen-report"

section "settings-save faults"
expect save-faults bash "$LODWEN_ROOT/tests/hostile/save_faults.sh" \
  "$LODWEN_ROOT/build/release/tests/lodwen-save-probe"

finish
