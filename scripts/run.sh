#!/usr/bin/env bash
# Installs what is missing, builds, and runs Lodwen's batch search on the
# files given, printing the report.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
need_core_packages
build_preset release >&2
exec "$LODWEN_ROOT/build/release/lodwen-report" "$@"
