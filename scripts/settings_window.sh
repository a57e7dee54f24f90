# shellcheck shell=bash
# The settings window's controls as app/settings_window.h lays them out, for
# the end-to-end suites that click and tab through the window: read from the
# table by its printer (tests/print_settings_window.cpp), never copied here,
# so that a moved control or a new tab stop moves the suites' clicks too.
# The checks keep their own expected figures: they prove the window, and the
# table, right.
#
#   load_settings_window CMD...   runs the printer (CMD, as the platform runs
#                                 it) and keeps the table; returns 1 if it
#                                 printed no control.
#   control_centre NAME           "X Y", the middle of the control's
#                                 rectangle at 96 DPI.
#   tabs_between FROM TO          how many Tab presses take the focus from
#                                 control FROM to control TO.
#   control_index NAME            the control's place in the table (0 first).

declare -A CONTROL_RECT=() CONTROL_TAB=() CONTROL_INDEX=()

load_settings_window() {
  local name left top width height tab index=0
  while read -r name _ left top width height tab; do
    [ -n "$name" ] || continue
    CONTROL_RECT[$name]="$left $top $width $height"
    CONTROL_TAB[$name]=$tab
    CONTROL_INDEX[$name]=$((index++))
  done < <("$@" | tr -d '\r')
  [ "$index" -gt 0 ]
}

control_centre() {
  local left top width height
  read -r left top width height <<<"${CONTROL_RECT[$1]:?no control $1 in the table}"
  echo "$((left + width / 2)) $((top + height / 2))"
}

tabs_between() {
  local from=${CONTROL_TAB[$1]:?no control $1 in the table} to=${CONTROL_TAB[$2]:?no control $2 in the table}
  echo "$((to - from))"
}

control_index() { echo "${CONTROL_INDEX[$1]:?no control $1 in the table}"; }
