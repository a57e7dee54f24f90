#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests: the unit tests, then
# each suite under scripts/test.d in order. Exits non-zero if any fails.
#
#   bash scripts/test.sh              everything
#   bash scripts/test.sh NAME...      only these, in the same order: "unit", or
#                                     a suite's file name without its number
#                                     (gtk runs test.d/40-gtk.sh)
#
# A failing unit suite stops the run: the end-to-end suites would only fail
# again for the same fault, more slowly.
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

names=(unit)
declare -A suite_file=()
for file in "$LODWEN_ROOT"/scripts/test.d/[0-9]*-*.sh; do
  [ -e "$file" ] || continue
  name=$(basename "$file" .sh)
  name=${name#*-}
  names+=("$name")
  suite_file[$name]=$file
done

usage() { echo "usage: bash scripts/test.sh [NAME...], NAME one of: ${names[*]}"; }

declare -A wanted=()
for name in "$@"; do
  case $name in
    -h | --help)
      usage
      exit 0
      ;;
    unit) ;;
    *)
      if [ -z "${suite_file[$name]+set}" ]; then
        echo "unknown test name: $name" >&2
        usage >&2
        exit 2
      fi
      ;;
  esac
  wanted[$name]=1
done
# None named: all of them.
if [ $# -eq 0 ]; then
  for name in "${names[@]}"; do wanted[$name]=1; done
fi

if [ -n "${wanted[unit]+set}" ]; then
  echo "=== unit"
  set -e
  need_core_packages
  build_preset release
  ctest --preset release -j2
  set +e
fi

failed=()
for name in "${names[@]}"; do
  if [ "$name" = unit ] || [ -z "${wanted[$name]+set}" ]; then continue; fi
  suite=${suite_file[$name]}
  echo "=== $(basename "$suite")"
  if ! bash "$suite"; then failed+=("$(basename "$suite")"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
