#!/usr/bin/env bash
# End-to-end tests of Explorer's verb 「Lodwen で検索」 under Wine: the real
# Lodwen.exe registers it for the user (/register), COM starts Lodwen.exe as
# the verb's local server, and a client doing what Explorer does
# (tests/win32's lodwen-verb-client: the class read from the user's verb,
# created out of process, a CF_HDROP data object handed over by DragEnter and
# Drop) gets the batch run of the command line: the same report, errors and
# windows, for any number of files, each invocation in a process of its own.
# Expected reports come from lodwen-report.exe and from the command-line run
# of the same names; what a user sees is read through the probe.
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
# shellcheck source=scripts/wine.sh
source "$LODWEN_ROOT/scripts/wine.sh"
harness_begin 33-windows-verb lodwen-winverb

need_packages cmake ninja-build g++-mingw-w64-x86-64 wine64 fonts-wine libxrender1 libxrandr2 \
  libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 xvfb \
  fonts-ipafont-gothic || die "packages installed"
build_preset windows >/dev/null || die "windows build"
need_japanese_locale || die "the ja_JP.UTF-8 locale is generated"

BUILD=$LODWEN_ROOT/build/windows
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck disable=SC2317 # run through on_cleanup
verb_cleanup() { [ -d "$WINEPREFIX" ] && timeout 20 "$WINESERVER" -k 2>/dev/null; }
on_cleanup verb_cleanup

TITLE=Lodwen
CAPTION=ロドウェン
uhex() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | hexof; }
set_clipboard() {
  printf '%s' "$1" >"$WORK/clip.in"
  probe setclip "$(winpath "$WORK/clip.in")"
}
runs=0
# start_wide ARGS: Lodwen.exe with this command line in UTF-16, as Explorer
# starts it from "Send to"; start_verb NAME...: the same names through the
# verb. Either way the exit code lands in $RUN_OUT.
start_wide() {
  RUN_OUT=$WORK/run.$((++runs)).out
  probe_bg runw 100000 "$(uhex "\"$(winpath "$APP/Lodwen.exe")\" $1")" >"$RUN_OUT"
}
start_verb() {
  RUN_OUT=$WORK/run.$((++runs)).out
  printf '%s\n' "$@" >"$WORK/selection.$runs"
  verb_client_bg "$RUN_OUT" "$WORK/selection.$runs"
}
exit_code() {
  wait_for 110 grep -qs '^exit=' "$RUN_OUT" || { echo "none"; return; }
  tr -d '\r' <"$RUN_OUT" | sed -n 's/^exit=//p'
}
seen() { tr -d '\r' <"$RUN_OUT" | sed -n "s/^$1=//p"; }
# find_box [MILLIS]: the program's message box (a notice or an error box),
# never the progress window captioned as it is.
find_box() { probe findbox "$(hex "$TITLE")" "${1:-20000}"; }
# outcome: what the user meets after a run was started, in one line: the
# message box's text (UTF-16), whether the settings window follows, the exit
# code, and the clipboard's CF_TEXT and CF_UNICODETEXT.
outcome() {
  local box main text=none window=none
  if box=$(find_box 60000); then
    text=$(probe wtext "$box" 65535)
    press_ok "$box"
  fi
  if main=$(find_window "$CAPTION" 3000); then
    window=settings
    probe close "$main" >/dev/null
  fi
  printf '%s %s exit=%s text=%s unicode=%s\n' "$text" "$window" "$(exit_code)" \
    "$(probe_raw clip | hexof)" "$(probe_raw uclip | hexof)"
}
# switch_says SWITCH TEXT: Lodwen.exe SWITCH shows the notice TEXT and ends
# with exit code 0.
switch_says() {
  local box
  RUN_OUT=$WORK/run.$((++runs)).out
  probe_bg run 60000 "$(hex "\"$EXE\" $1")" >"$RUN_OUT"
  if box=$(find_box); then
    check "$1: the notice says so" "$(box_text "$box")" "$(hex "$2")"
    press_ok "$box"
  else
    fail "$1: the notice" "no message box captioned $TITLE"
  fi
  check "$1: exit code" "$(exit_code)" "0"
}
there() { wine reg query "$1" >/dev/null 2>&1 && echo there || echo gone; }

section "setting up Xvfb and a Japanese Wine prefix"
start_xvfb 1024x768x24 || die "Xvfb starts"
boot_wine_prefix
use_japanese_fonts_without_window_manager
PROBE_DEADLINE=3600 probe_bg idle >"$WORK/idle.out"
wait_for 60 held "$WORK/idle.out" || die "the clipboard keeper starts"

APP=$WORK/app
mkdir -p "$APP"
cp "$BUILD/lodwen.exe" "$APP/Lodwen.exe"
EXE="$(winpath "$APP")\\Lodwen.exe"
printf '[main]\r\nkey=key\r\nmoji=1\r\n' >"$APP/lodwen.ini"
DATA=$WORK/data
mkdir -p "$DATA/subdir"
D=$(winpath "$DATA")
USER_CLASSES='HKCU\Software\Classes'
MACHINE_CLASSES='HKLM\Software\Classes'

section "1. Lodwen.exe /register: the verb for the current user"
switch_says "/register" 'エクスプローラーのメニューに「Lodwen で検索」を加えました'
# What Explorer reads: the verb on every file, its caption and icon, a
# selection of any size, the class it hands the selection to, and the
# class's local server, Lodwen.exe itself.
check "the verb's key" "$(reg_values "$USER_CLASSES\\*\\shell\\$VERB_NAME")" \
  "$(printf 'Icon REG_SZ %s,0\nMUIVerb REG_SZ Lodwen で検索\nMultiSelectModel REG_SZ Player' "$EXE")"
check "the verb hands the selection to the class as a drop target" \
  "$(reg_values "$USER_CLASSES\\*\\shell\\$VERB_NAME\\DropTarget")" "CLSID REG_SZ $VERB_CLASS"
check "the verb has no command line" "$(there "$USER_CLASSES\\*\\shell\\$VERB_NAME\\command")" gone
check "the class" "$(reg_values "$USER_CLASSES\\CLSID\\$VERB_CLASS")" "(既定) REG_SZ Lodwen"
check "the class's server is Lodwen.exe" \
  "$(reg_values "$USER_CLASSES\\CLSID\\$VERB_CLASS\\LocalServer32")" "(既定) REG_SZ \"$EXE\""
check "nothing machine-wide" \
  "$(there "$MACHINE_CLASSES\\CLSID\\$VERB_CLASS") $(there "$MACHINE_CLASSES\\*\\shell\\$VERB_NAME")" \
  "gone gone"
mirror_user_class "$VERB_CLASS" || die "the user's class copied where Wine's COM finds it"

section "2. a selection through the verb: the command line's run"
printf 'a key line\r\nnothing\r\n' >"$DATA/a.txt"
printf '表示 key\r\n' | sjis >"$DATA/表示ソース.txt"
set_clipboard "before"
start_verb "$D\\a.txt" "$D\\表示ソース.txt"
if box=$(find_box); then
  check "the notice" "$(box_text "$box")" "$(hex 結果をクリップボードに格納しました)"
  check "the settings window never shown" "$(probe count "$(hex "$CAPTION")")" "0"
  press_ok "$box"
else
  fail "the verb's run shows its notice" "no message box captioned $TITLE"
fi
check "COM started a server of its own for the verb" "$(seen server | grep -c '^[0-9][0-9]*$')" "1"
check "DragEnter offered copying, Drop took it" "$(seen enter) $(seen drop)" "1 00000000 effect=1"
check "the server ends after the notice, exit code 0" "$(exit_code)" "0"
check "the report on the clipboard" "$(probe_raw clip | hexof)" \
  "$(printf '検索：key\r\na.txt\t1\ta key line\r\n表示ソース.txt\t1\t表示 key\r\n' | sjis | hexof)"

# Dragged over and away again: the server ends without a run.
printf '%s\n' "$D\\a.txt" >"$WORK/away.lst"
set_clipboard "kept"
RUN_OUT=$WORK/run.$((++runs)).out
verb_client_bg "$RUN_OUT" "$WORK/away.lst" leave
check "a selection taken away again: the server ends, exit code 0" "$(exit_code)" "0"
check "a selection taken away again: no window, the clipboard kept" \
  "$(probe count "$(hex "$TITLE")") $(probe_raw clip | hexof)" "0 $(hex kept)"

section "3. 10,000 files, far past any command line"
mkdir -p "$DATA/many"
for ((i = 1; i <= 10000; i++)); do
  if ((i % 7)); then printf 'one %05d\r\nthe key %05d\r\n' $i $i; else printf 'no match\r\n'; fi \
    >"$DATA/many/source file $i.txt"
done
: >"$WORK/many.lst"
for ((i = 1; i <= 10000; i++)); do printf '%s\\many\\source file %s.txt\n' "$D" $i; done \
  >"$WORK/many.lst"
check "the names run to ten times a command line's 32,767 characters" \
  "$(($(wc -c <"$WORK/many.lst") > 32767 * 10))" 1
# The expected report: lodwen-report.exe over the same names, settings and
# order.
tr '\n' '\0' <"$WORK/many.lst" >"$WORK/many.nul"
(cd "$WORK" && wine "$BUILD/lodwen-report.exe" "--settings=$(winpath "$APP/lodwen.ini")" -0 \
  --files-from=- <"$WORK/many.nul" >"$WORK/many.expected")
check "lodwen-report's report lists the matching files" \
  "$(grep -ac $'\tthe key' "$WORK/many.expected")" "$((10000 - 10000 / 7))"
set_clipboard "before"
RUN_OUT=$WORK/run.$((++runs)).out
started=$(date +%s.%N)
PROBE_DEADLINE=300 verb_client_bg "$RUN_OUT" "$WORK/many.lst"
if box=$(find_box 200000); then
  finished=$(date +%s.%N)
  check "10,000 files: the notice" "$(box_text "$box")" "$(hex 結果をクリップボードに格納しました)"
  echo "    10,000 files: $(seen names); the notice $(awk "BEGIN { printf \"%.1f\", $finished - $started }") s after the client started"
  check "10,000 files: the report, byte for byte lodwen-report's" \
    "$(probe_raw clip | md5sum)" "$(md5sum <"$WORK/many.expected")"
  press_ok "$box"
else
  fail "10,000 files: the notice" "no message box captioned $TITLE" "$(cat "$RUN_OUT")"
fi
check "10,000 files: every name handed over in one drop" "$(seen drop) $(seen names | cut -d' ' -f1)" \
  "00000000 effect=1 10000"
check "10,000 files: exit code" "$(exit_code)" "0"

section "4. names outside code page 932, a missing file, a folder: as on the command line"
mkdir -p "$DATA/names"
N=$D\\names
for name in café.txt 한국.txt e😀.txt; do printf 'key line\r\n' >"$DATA/names/$name"; done
# Decoys that the names' code-page forms would find (a best fit, "?" taken
# as a wildcard).
printf 'key in the decoy\r\n' | tee "$DATA/names/cafe.txt" "$DATA/names/ab.txt" >"$DATA/names/exy.txt"
# listed NAMES: the report (UTF-8) of files NAMES (blank-separated), each
# holding "key line".
listed() {
  local name
  printf '検索：key\r\n'
  for name in $1; do printf '%s\tkey line\r\n' "$name"; done | sed 's/\t/\t1\t/'
}
# names, "|" between them | the message box's text | the settings window
# after it (settings or none) | CF_TEXT's names | CF_UNICODETEXT's names
# (- for a clipboard left as it was)
cases=(
  "$N\\café.txt|$N\\한국.txt|$N\\e😀.txt#結果をクリップボードに格納しました#none#caf?.txt ??.txt e?.txt#café.txt 한국.txt e😀.txt"
  "$N\\café.txt|$N\\なし한.txt#ファイル $N\\なし한.txt は開けません.#settings#-#-"
  "$N\\café.txt|$D\\subdir#ファイル $D\\subdir は開けません.#settings#-#-"
)
for case in "${cases[@]}"; do
  IFS='#' read -r names text window spelled exact <<<"$case"
  IFS='|' read -ra selection <<<"$names"
  what="${selection[*]##*\\}"
  if [ "$spelled" = - ]; then
    expected="$(hex kept) unicode=$(uhex kept)"
  else
    expected="$(listed "$spelled" | sjis | hexof) unicode=$(listed "$exact" | iconv -f UTF-8 -t UTF-16LE | hexof)"
  fi
  set_clipboard kept
  start_verb "${selection[@]}"
  through_verb=$(outcome)
  set_clipboard kept
  line=
  for name in "${selection[@]}"; do line+="\"$name\" "; done
  start_wide "$line"
  on_command_line=$(outcome)
  check "$what: through the verb as on the command line" "$through_verb" "$on_command_line"
  check "$what: the message box, the window after it, the exit code" "${through_verb%% text=*}" \
    "$(uhex "$text") $window exit=0"
  check "$what: the clipboard" "${through_verb#* text=}" "$expected"
done

section "5. each invocation in a process of its own, even while a run goes on"
# A run long enough to be going when the second invocation comes: one large
# file named many times.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "filler line %07d without the word\r\n", i
  print "has key here\r" }' >"$DATA/L.txt"
printf 'the key alone\r\n' >"$DATA/second.txt"
set_clipboard "before"
long=()
for ((i = 0; i < 3000; i++)); do long+=("$D\\L.txt"); done
PROBE_DEADLINE=300 start_verb "${long[@]}"
FIRST=$RUN_OUT
if progress=$(find_window "$TITLE" 30000) &&
  [ "$(probe info "$progress" | head -1 | field class)" = LodwenProgress ]; then
  pass "the first selection's run shows its progress window"
  start_verb "$D\\second.txt"
  SECOND=$RUN_OUT
  if box=$(find_box 60000); then
    check "the second selection's own notice, while the first run goes on" \
      "$(box_text "$box") $(probe count "$(hex "$TITLE")")" "$(hex 結果をクリップボードに格納しました) 2"
    check "the second selection's report alone" "$(probe_raw clip | hexof)" \
      "$(printf '検索：key\r\nsecond.txt\t1\tthe key alone\r\n' | sjis | hexof)"
    press_ok "$box"
  else
    fail "the second selection's own notice" "no message box captioned $TITLE"
  fi
  check "the second selection: exit code" "$(exit_code)" "0"
  check "two servers, one for each invocation" \
    "$(RUN_OUT=$FIRST seen server | grep -c .) $(RUN_OUT=$SECOND seen server | grep -c .) $([ "$(RUN_OUT=$FIRST seen server)" != "$(RUN_OUT=$SECOND seen server)" ] && echo apart)" \
    "1 1 apart"
  probe click "$progress" 2 >/dev/null # キャンセル
  RUN_OUT=$FIRST
  check "the first run, stopped: exit code 2" "$(exit_code)" "2"
  check "the second selection's report kept" "$(probe_raw clip | hexof)" \
    "$(printf '検索：key\r\nsecond.txt\t1\tthe key alone\r\n' | sjis | hexof)"
else
  fail "the first selection's run shows its progress window" "$(cat "$RUN_OUT")"
fi

section "6. Lodwen.exe /unregister"
# A verb of another program's on files, which must stay.
wine reg add "$USER_CLASSES\\*\\shell\\other" /v MUIVerb /d other /f >/dev/null 2>&1
# In any case, as Windows' switches are.
switch_says "/UNREGISTER" 'エクスプローラーのメニューから「Lodwen で検索」を外しました'
check "/unregister: the verb and the class are gone" \
  "$(there "$USER_CLASSES\\*\\shell\\$VERB_NAME") $(there "$USER_CLASSES\\CLSID\\$VERB_CLASS")" \
  "gone gone"
check "/unregister: another program's verb on files stays" \
  "$(reg_values "$USER_CLASSES\\*\\shell\\other")" "MUIVerb REG_SZ other"

finish
