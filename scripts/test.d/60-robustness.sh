#!/usr/bin/env bash
# Hostile input and faults: every fuzz target for a bounded time from its
# seed corpus, the unit suite under AddressSanitizer and UBSan, the line
# search's tests (parts on threads among them) under ThreadSanitizer, the
# hostile-input table against lodwen-report, and the settings-save faults.
set -uo pipefail
source "$(dirname "$0")/../lib.sh"
need_core_packages
need_packages clang libclang-rt-14-dev time

FUZZ_SECONDS=${LODWEN_FUZZ_SECONDS:-45}
failed=()

echo "--- unit suite under AddressSanitizer and UndefinedBehaviorSanitizer"
if build_preset asan >/dev/null && ctest --preset asan -j2 >/tmp/lodwen-asan.log 2>&1; then
  tail -3 /tmp/lodwen-asan.log
else
  tail -40 /tmp/lodwen-asan.log
  failed+=(asan)
fi

echo "--- the search in parts under ThreadSanitizer"
if build_preset tsan >/dev/null &&
  TSAN_OPTIONS=halt_on_error=1 "$LODWEN_ROOT/build/tsan/tests/lodwen_tests" \
    --gtest_filter='LineSearchFast.*' >/tmp/lodwen-tsan.log 2>&1; then
  tail -1 /tmp/lodwen-tsan.log
else
  tail -40 /tmp/lodwen-tsan.log
  failed+=(tsan)
fi

echo "--- fuzz targets, ${FUZZ_SECONDS} s each"
if build_preset fuzz >/dev/null; then
  for target in fuzz_batch_search fuzz_batch_search_ubsan fuzz_settings_file \
    fuzz_profile_integer fuzz_command_line; do
    exe=$LODWEN_ROOT/build/fuzz/tests/fuzz/$target
    seeds=$LODWEN_ROOT/tests/fuzz/corpus/${target%_ubsan}
    corpus=$(mktemp -d)
    cp -r "$seeds"/. "$corpus"/ 2>/dev/null
    log=$(mktemp)
    # Findings go to a scratch directory, never into the repository.
    if (cd "$corpus" && timeout $((FUZZ_SECONDS + 60)) "$exe" -max_total_time="$FUZZ_SECONDS" \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "$corpus" >"$log" 2>&1); then
      echo "$target: $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') executions"
    else
      echo "$target: FAILED"
      tail -40 "$log"
      failed+=("$target")
    fi
    rm -rf "$corpus" "$log"
  done
else
  failed+=(fuzz-build)
fi

echo "--- hostile-input table against lodwen-report"
build_preset release >/dev/null
bash "$LODWEN_ROOT/tests/hostile/run.sh" "$LODWEN_ROOT/build/release/lodwen-report" ||
  failed+=(hostile)

echo "--- settings-save faults"
bash "$LODWEN_ROOT/tests/hostile/save_faults.sh" "$LODWEN_ROOT/build/release/tests/lodwen-save-probe" ||
  failed+=(save-faults)

if [ ${#failed[@]} -gt 0 ]; then
  echo "60-robustness: FAILED ${failed[*]}"
  exit 1
fi
echo "60-robustness: all passed"
