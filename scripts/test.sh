#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests, then
# each suite under scripts/test.d in order. Exits non-zero if any fails.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
set -e
need_core_packages
build_preset release
ctest --preset release -j2
set +e

failed=()
for suite in "$LODWEN_ROOT"/scripts/test.d/*.sh; do
  [ -e "$suite" ] || continue
  echo "=== $(basename "$suite")"
  if ! bash "$suite"; then failed+=("$(basename "$suite")"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
