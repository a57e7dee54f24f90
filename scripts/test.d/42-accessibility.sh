#!/usr/bin/env bash
# The GTK program as a screen reader, voice control or a test tool meets it:
# its windows' accessibility trees read over AT-SPI (the settings window,
# both notices, the error box, the progress window: names, roles, states,
# relations, values, actions, focus and Tab order), and the program driven
# through the bus alone: 「設  定」 pressed by its action, the notice read and
# dismissed there, the settings saved. Every call on the bus has a deadline,
# so a program that stops answering fails a check rather than blocking the
# suite. Also the busy pointer over the progress window, told by its image,
# and the Windows progress window's facts that MSAA names it by, under Wine.
# Runs on a session bus of its own (dbus-run-session), which starts the
# accessibility bus when the program asks for it.
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background
set -uo pipefail
if [ -z "${LODWEN_A11Y_SESSION:-}" ]; then
  # shellcheck source=scripts/lib.sh
  source "$(dirname "$0")/../lib.sh"
  need_packages dbus-daemon >&2 || exit 1
  LODWEN_A11Y_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin 42-accessibility lodwen-a11y-test

{ need_core_packages && need_gtk_build_packages && need_packages adwaita-icon-theme xvfb xdotool \
  x11-utils fonts-ipafont-gothic at-spi2-core python3-pyatspi gir1.2-atspi-2.0 libxcursor-dev \
  libxfixes-dev; } || die "packages installed"
build_preset gtk || die "gtk build"

BUILD=$LODWEN_ROOT/build/gtk
LODWEN=$BUILD/lodwen
HOLDER=$BUILD/lodwen-clipboard-holder
# shellcheck source=scripts/drivers/x11.sh
source "$LODWEN_ROOT/scripts/drivers/x11.sh"
# shellcheck source=scripts/drivers/lodwen.sh
source "$LODWEN_ROOT/scripts/drivers/lodwen.sh"
X_HOLDER=$HOLDER

a11y_cleanup() {
  local p
  for p in $(pids_running "$LODWEN") $(pids_running "$HOLDER"); do kill "$p" 2>/dev/null; done
}
on_cleanup a11y_cleanup

start_xvfb 1024x768x24 || die "Xvfb starts"
XDISPLAY=$DISPLAY
unset WAYLAND_DISPLAY NO_AT_BRIDGE
# GTK 3 carries its AT-SPI bridge itself: no GTK_MODULES needed. A runtime
# directory of our own keeps the accessibility bus's socket in the scratch
# directory. The pointer's images come from one theme, for the program and
# for the helper that compares them.
export XDG_RUNTIME_DIR=$WORK/run XCURSOR_THEME=Adwaita
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$WORK/home" "$WORK/cfg/lodwen"
SETTINGS=$WORK/cfg/lodwen/lodwen.ini
# GTK's own words (the error sign's name) in one language.
RUN_ENV=(LC_ALL=C.UTF-8)

# The reader, with a deadline for every call on the bus.
a11y() { timeout 10 /usr/bin/python3 "$LODWEN_ROOT/scripts/drivers/atspi.py" "$@"; }
on_bus() { a11y windows 2>/dev/null | grep -qx "$1"; }
focused_is() { [ "$(a11y focused 2>/dev/null)" = "$1" ]; }
# check_table NAME WINDOW EXPECTED-FILE: the window's tree as the reader
# reads it, counts of files done written N.
check_table() {
  check_file "$1" <(a11y table "$2" | sed 's#[0-9]\+ / #N / #g') "$3"
}
# The tree of a notice or an error box, as check_table reads it: an alert
# named by the program, its MESSAGE, and OK with these STATES; an error box
# has its sign too, which GTK names (ICON).
alert_tree() { # MESSAGE STATES [ICON]
  printf '%s\n' '0 | alert | lodwen | sensitive,modal' '1 | filler |  | sensitive' \
    '2 | filler |  | sensitive'
  [ -n "${3:-}" ] && printf '3 | icon | %s | sensitive\n' "$3"
  printf '%s\n' '3 | filler |  | sensitive' "4 | label | $1 | sensitive" '4 | label |  | sensitive' \
    '2 | filler |  | sensitive' '3 | filler |  | sensitive' "4 | push button | OK | $2 |  | click"
}

section "the settings window, and 「設  定」 pressed through its action"
printf '[main]\r\nkey=old\r\nmoji=1\r\nline=0\r\ncmt=0\r\n' >"$SETTINGS"
start_lodwen settings "$WORK/cfg"
if main=$(wait_window lodwen-main 15) && wait_for 10 on_bus 'frame:ロドウェン'; then
  pass "the settings window is on the accessibility bus"
  xdotool windowfocus --sync "$main"
  wait_for 5 focused_is 'text:検索'
  # depth | role | name | states | relations | actions | an entry's text
  # (| the window's description)
  check_table "the settings window's tree" frame <(
    cat <<'TABLE'
0 | frame | ロドウェン | sensitive
1 | panel |  | sensitive
2 | label | 検索 | sensitive | label-for:text:検索
2 | text | 検索 | focusable,focused,sensitive,editable | labelled-by:label:検索 | activate | old
2 | check box | 大文字/小文字別の区別 | focusable,checked,sensitive |  | click
2 | check box | 該当行数の件数のみ | focusable,sensitive |  | click
2 | check box | コメント行は非対象 | focusable,sensitive |  | click
2 | push button | 設  定 | focusable,sensitive |  | click
TABLE
  )
  order=
  for _ in 1 2 3 4 5; do
    xdotool key --window "$main" Tab
    sleep 0.2
    order+="$(a11y focused) > "
  done
  check "Tab order, as the reader follows the focus" "$order" \
    'check box:大文字/小文字別の区別 > check box:該当行数の件数のみ > check box:コメント行は非対象 > push button:設  定 > text:検索 > '
  # Everything below through the bus alone: no key, no click.
  a11y act frame "check box" 大文字/小文字別の区別 click
  a11y act frame "check box" コメント行は非対象 click
  a11y type frame text 検索 'by the bus 検索'
  check "check states follow their actions" \
    "$(a11y table frame | grep 'check box' | cut -d'|' -f3,4 | tr -d ' ')" \
    "$(printf '%s\n' '大文字/小文字別の区別|focusable,sensitive' '該当行数の件数のみ|focusable,sensitive' \
      'コメント行は非対象|focusable,checked,sensitive')"
  # One reader, staying connected as a screen reader does, presses the
  # button, waits for the notice, reads it and dismisses it. (A new client
  # for each step would be answered even by a program stuck in a bus call.)
  a11y_long() { timeout 20 /usr/bin/python3 "$LODWEN_ROOT/scripts/drivers/atspi.py" "$@"; }
  a11y_long act frame "push button" "設  定" click -- wait alert 10 -- table alert -- \
    act alert "push button" OK click >"$WORK/pressed.out" 2>"$WORK/pressed.err"
  status=$?
  check "「設  定」 pressed, the notice read and dismissed, by one reader: its status" \
    "$status$([ "$status" = 0 ] || echo " ($(tail -1 "$WORK/pressed.err"))")" 0
  # No window manager gives the notice the focus here; the batch notice
  # below, alone on the screen, has it.
  check_file "the settings notice's tree, read by that reader" "$WORK/pressed.out" \
    <(alert_tree 設定完了 'focusable,sensitive,is default')
  check "saved through the bus: exit status 0" "$(exit_status settings 10)" 0
  check_file "the settings set through the bus are saved" "$SETTINGS" \
    <(printf '[main]\r\nkey=by the bus 検索\r\nmoji=0\r\nline=0\r\ncmt=1\r\n')
else
  fail "the settings window is on the accessibility bus" "stderr: $(cat "$WORK/settings.err")"
fi
a11y_cleanup

section "the batch run's notice"
batch_inputs "$WORK"
# shellcheck disable=SC2059 # the settings' bytes are written as a format
printf "$SETTINGS1" >"$SETTINGS"
start_lodwen batch "$WORK/cfg" "$WORK/c.txt"
if wait_for 15 on_bus 'alert:lodwen'; then
  check_table "the batch notice's tree" alert \
    <(alert_tree 結果をクリップボードに格納しました 'focusable,focused,sensitive,is default')
  expect "the batch notice's OK pressed through its action" a11y act alert "push button" OK click
  check "the batch run exits 0" "$(exit_status batch 10)" 0
else
  fail "the batch notice is on the bus" "stderr: $(cat "$WORK/batch.err")"
fi
a11y_cleanup

section "the error box"
start_lodwen failed "$WORK/cfg" "$WORK/missing.txt"
if wait_for 15 on_bus 'alert:lodwen'; then
  check_table "the error box's tree: announced by the program's name" alert \
    <(alert_tree "ファイル $WORK/missing.txt は開けません." 'focusable,focused,sensitive,is default' Error)
  expect "the error box's OK pressed through its action" a11y act alert "push button" OK click
  if main=$(wait_window lodwen-main 10); then
    pass "then the settings window"
    "$BUILD/lodwen_test_close_window" "$main"
    check "closed after the error, exit status 0" "$(exit_status failed 10)" 0
  else
    fail "then the settings window" "stderr: $(cat "$WORK/failed.err")"
  fi
else
  fail "the error box is on the bus" "stderr: $(cat "$WORK/failed.err")"
fi
a11y_cleanup

section "the progress window, and the busy pointer over it"
printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n' >"$SETTINGS"
awk 'BEGIN { for (i = 0; i < 2000000; i++) printf "filler line %07d without the word\n", i }' \
  >"$WORK/long.txt"
names=()
for ((i = 0; i < 1000; i++)); do names+=("$WORK/long.txt"); done
CURSOR=$BUILD/lodwen_test_cursor_image
cursor_is() { [ "$("$CURSOR" "$1")" = "$1" ]; }
# Away from every window, the pointer shows the display's own cursor.
xdotool mousemove --sync 2 2
check "the pointer over no window is not the busy one" "$("$CURSOR" progress | cut -d' ' -f1)" other
start_lodwen long "$WORK/cfg" "${names[@]}"
if progress=$(wait_window lodwen-progress 15) && wait_for 10 on_bus 'dialog:lodwen'; then
  pass "the progress window is on the bus as a dialog"
  check_table "the progress window's tree" dialog <(
    cat <<TABLE
0 | dialog | lodwen | sensitive |  |  |  | 検索しています… N / 1000 のファイルが済みました
1 | filler |  | sensitive
2 | label | 検索しています… | sensitive | label-for:progress bar:検索しています…
2 | label | $WORK/long.txt | sensitive
2 | label | N / 1000 のファイルが済みました | sensitive
2 | progress bar | 検索しています… | sensitive | labelled-by:label:検索しています…
2 | push button | キャンセル | focusable,focused,sensitive,is default |  | click
TABLE
  )
  first=$(a11y value dialog "progress bar" 検索しています…)
  sleep 1
  second=$(a11y value dialog "progress bar" 検索しています…)
  expect "the bar's value rises between 0 and 1 ($first, then $second)" \
    awk -v a="$first" -v b="$second" 'BEGIN { exit !(0 < a && a < b && b < 1) }'
  eval "$(xdotool getwindowgeometry --shell "$progress")"
  # The middle of the window, and the button, which has an input window
  # of its own.
  for place in "the progress window|$((X + WIDTH / 2)) $((Y + HEIGHT / 2))" \
    "its キャンセル button|$((X + WIDTH - 20)) $((Y + HEIGHT - 20))"; do
    IFS='|' read -r what point <<<"$place"
    # shellcheck disable=SC2086 # the point is two words
    xdotool mousemove --sync $point
    # Once the pointer has settled: the server may show a moment's frame.
    wait_for 3 cursor_is progress
    check "the busy pointer over $what" "$("$CURSOR" progress)" progress
  done
  expect "キャンセル pressed through its action" a11y act dialog "push button" キャンセル click
  check "stopped through the bus: exit status 2" "$(exit_status long 5)" 2
else
  fail "the progress window is on the bus as a dialog" "stderr: $(cat "$WORK/long.err")"
fi

section "the progress window on Windows: what MSAA names it by, under Wine"
# Wine's oleacc proxies no standard control, so the facts Windows' own
# proxies read are checked: the windows' classes, styles and texts, and
# the window just before the bar in the window order, whose text names it.
# shellcheck source=scripts/wine.sh
source "$LODWEN_ROOT/scripts/wine.sh"
{ need_packages g++-mingw-w64-x86-64 wine64 fonts-wine libxrender1 libxrandr2 libxi6 libxcursor1 \
  libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 && need_japanese_locale; } ||
  die "Wine packages installed"
{ cmake --preset windows -S "$LODWEN_ROOT" >/dev/null &&
  cmake --build --preset windows --target lodwen lodwen-probe >/dev/null; } || die "windows build"
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_cleanup() { [ -d "$WINEPREFIX" ] && timeout 20 "$WINESERVER" -k 2>/dev/null; }
on_cleanup wine_cleanup
boot_wine_prefix
use_japanese_fonts_without_window_manager
APP=$WORK/app
mkdir -p "$APP"
cp "$LODWEN_ROOT/build/windows/lodwen.exe" "$APP/Lodwen.exe"
printf '[main]\r\nkey=KEY\r\nmoji=0\r\nline=1\r\ncmt=0\r\n' >"$APP/lodwen.ini"
line="\"$(winpath "$APP/Lodwen.exe")\""
for ((i = 0; i < 400; i++)); do line+=" $(winpath "$WORK/long.txt")"; done
WINEDEBUG=-all,fixme+oleacc probe_bg run 90000 "$(hex "$line")" >"$WORK/wine-run.out" 2>"$WORK/wine-run.err"
# The texts as UTF-8, the count written N.
readable() { unhex | iconv -f CP932 -t UTF-8 | sed 's#[0-9]\+ / #N / #'; }
# One line a window, from the probe's: class, id, text, a size of none or
# some, the style bits a reader goes by.
win32_facts() {
  local line class id text width height style
  while read -r line; do
    class=$(field class <<<"$line") id=$(field id <<<"$line") text=$(field text <<<"$line")
    width=$(field width <<<"$line") height=$(field height <<<"$line")
    style=$(printf '0x%s' "$(field style <<<"$line")")
    printf '%s | %s | %s | %s | visible=%s tabstop=%d popup=%d caption=%d\n' "$class" "${id:-top}" \
      "$(readable <<<"$text")" "$([ "$width" -gt 0 ] && [ "$height" -gt 0 ] && echo sized || echo zero-size)" \
      "$(field visible <<<"$line")" $(((style & 0x10000) != 0)) $(((style & 0x80000000) != 0)) \
      $(((style & 0xC00000) == 0xC00000))
  done
}
if progress=$(probe find "$(hex Lodwen)" 30000) &&
  [ "$(probe info "$progress" | head -1 | field class)" = LodwenProgress ]; then
  pass "the long run under Wine shows its progress window"
  check_file "the progress window and its controls, in the window order" \
    <(probe info "$progress" | win32_facts) <(
      cat <<TABLE
LodwenProgress | top | Lodwen | sized | visible=1 tabstop=0 popup=1 caption=1
Static | 101 | $(winpath "$WORK/long.txt") | sized | visible=1 tabstop=0 popup=0 caption=0
Static | 102 | N / 400 のファイルが済みました | sized | visible=1 tabstop=0 popup=0 caption=0
Static | -1 | 検索しています… | sized | visible=1 tabstop=0 popup=0 caption=0
msctls_progress32 | 103 |  | sized | visible=1 tabstop=0 popup=0 caption=0
Button | 2 | キャンセル | sized | visible=1 tabstop=1 popup=0 caption=0
TABLE
    )
  check "the bar is named by the static text just before it: the heading, not the count" \
    "$(probe label "$progress" 103 | head -1 | sed 's/.* text=//' | readable)" 検索しています…
  check "Tab visits キャンセル alone" "$(probe tabs "$progress" | tr -d '\r')" 2
  # Wine's oleacc keeps no annotation but logs the one asked for: the
  # window's client area (OBJID_CLIENT, itself) to read as a dialog
  # (PROPID_ACC_ROLE, ROLE_SYSTEM_DIALOG = 18).
  asked=$(sed -n 's/.*AccPropServices_SetHwndProp (\([0-9A-Fa-f]*\) \(.*\) [0-9A-F]* \({VT_I4: [0-9]*}\)).*/\1 \2 \3/p' \
    "$WORK/wine-run.err")
  check "the progress window annotated as a dialog" "$(printf '%d' "0x${asked%% *}") ${asked#* }" \
    "$(printf '%d' "$progress") 4294967292 0 {cb905ff2-7bd1-4c05-b3c8-e6c241364d70} {VT_I4: 18}"
  probe click "$progress" 2 >/dev/null
  wait_for 10 grep -qs '^exit=' "$WORK/wine-run.out"
  check "stopped under Wine: exit code 2" "$(tr -d '\r' <"$WORK/wine-run.out" | sed -n 's/^exit=//p')" 2
else
  fail "the long run under Wine shows its progress window"
fi

finish
