#!/usr/bin/env bash
# Runs the benchmark script once on a small corpus, only to prove that it
# works: it fails when the tools disagree on the matching lines or something
# crashes, never on a figure.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

corpus=$(mktemp -d /tmp/lodwen-bench-ci.XXXXXX)
trap 'rm -rf "$corpus"' EXIT
# The script runs the tools itself and waits for each; the deadline is only
# a guard against a hung tool.
LODWEN_BENCH_DIR=$corpus RUNS=2 timeout --kill-after=30 900 \
  bash "$LODWEN_ROOT/bench/run.sh" --small

# The desktop programs' hand-over of a report (GTK on Xvfb, Windows under
# Wine), on a small report: it fails when a program fails or the clipboard's
# bytes are not the report's, never on a figure.
handover=$(mktemp -d /tmp/lodwen-handover-ci.XXXXXX)
trap 'rm -rf "$corpus" "$handover"' EXIT
TMPDIR=$handover RUNS=1 timeout --kill-after=30 900 bash "$LODWEN_ROOT/bench/handover.sh" --small
