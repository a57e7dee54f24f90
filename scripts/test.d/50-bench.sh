#!/usr/bin/env bash
# Benchmark smoke runs, on small inputs, only to prove that the benchmarks
# work: each fails when the tools disagree on the matching lines, a program
# fails or crashes, or a clipboard's bytes are not the report's; never on a
# figure. Their figures are shown as they run.
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin 50-bench lodwen-bench-ci

# Each script runs its tools itself and waits for each; the deadline is only
# a guard against a hung tool. (Called through expect.)
# shellcheck disable=SC2317
deadline() { timeout --kill-after=30 900 "$@"; }

section "lodwen-report beside the other tools, on a small corpus"
mkdir -p "$WORK/corpus"
expect "bench/run.sh --small: every tool finds the same lines" \
  deadline env LODWEN_BENCH_DIR="$WORK/corpus" RUNS=2 bash "$LODWEN_ROOT/bench/run.sh" --small

section "the desktop programs' hand-over of a small report (GTK on Xvfb, Windows under Wine)"
# Its own scratch directory, and Wine's server socket, land in ours.
expect "bench/handover.sh --small: every program hands over the report's bytes" \
  deadline env TMPDIR="$WORK" RUNS=1 bash "$LODWEN_ROOT/bench/handover.sh" --small

finish
