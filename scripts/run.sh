#!/usr/bin/env bash
# Installs what is missing, builds, and runs Lodwen, the desktop program, on
# the files given: a batch run that leaves the report on the clipboard, or,
# without files, the settings window. Needs a Wayland or an X11 display;
# without either, lodwen says so and names lodwen-report, the same search for
# terminals.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
need_core_packages
need_gtk_build_packages
need_packages adwaita-icon-theme fonts-ipafont-gothic
build_preset gtk >&2
exec "$LODWEN_ROOT/build/gtk/lodwen" "$@"
