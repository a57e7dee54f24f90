# Wine as the Windows suites and benchmarks run it: 64-bit, in the Japanese
# locale (code page 932) unless use_code_page says otherwise, in a prefix of
# their own. Sourced after harness.sh (for die and $WORK), with WINEPREFIX
# exported.
# shellcheck shell=bash

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# The Windows form of a Unix path (Wine maps Z: to /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Wine maps Unix file names to Windows ones through the C library's locale:
# without ja_JP.UTF-8 generated, every non-ASCII name arrives garbled and a
# test of such names proves nothing. need_locales NAME... generates the
# UTF-8 locales named (ja_JP, en_US, ...). Idempotent.
need_locales() {
  local name missing=()
  need_packages locales || return 1
  for name in "$@"; do
    locale -a 2>/dev/null | grep -qix "$name.utf8" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Some (hi_IN) are listed only without the ".UTF-8" in their name.
  for name in "${missing[@]}"; do
    as_root sed -i "s/^# *$name.UTF-8 UTF-8/$name.UTF-8 UTF-8/" /etc/locale.gen || return 1
    grep -qx "$name.UTF-8 UTF-8" /etc/locale.gen ||
      echo "$name.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null || return 1
  done
  as_root locale-gen >/dev/null || return 1
  for name in "${missing[@]}"; do
    locale -a 2>/dev/null | grep -qix "$name.utf8" || return 1
  done
}
need_japanese_locale() { need_locales ja_JP; }

# The Unix locale Wine runs in, which makes the system's ANSI code page
# (Wine 8 takes it from there at every start, never from the registry).
# use_code_page 932 | 1252 | 65001: a Japanese Windows, a Western one, or one
# with the "Use Unicode UTF-8 for worldwide language support" option (Hindi
# has no ANSI code page of its own, so Wine gives it UTF-8; the messages stay
# English).
WINE_LOCALE=(LC_ALL=ja_JP.UTF-8)
use_code_page() {
  case $1 in
    932) WINE_LOCALE=(LC_ALL=ja_JP.UTF-8) ;;
    1252) WINE_LOCALE=(LC_ALL=en_US.UTF-8) ;;
    65001) WINE_LOCALE=(-u LC_ALL LC_CTYPE=hi_IN.UTF-8 LANG=en_US.UTF-8 LC_MESSAGES=en_US.UTF-8) ;;
    *) die "no locale known for code page $1" ;;
  esac
}

# Makes the prefix (the first start takes a minute or more on a slow
# machine) and waits until its server has written it.
boot_wine_prefix() {
  env "${WINE_LOCALE[@]}" timeout 300 "$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1
  env "${WINE_LOCALE[@]}" timeout 300 "$WINESERVER" -w 2>/dev/null
  [ -f "$WINEPREFIX/system.reg" ] || die "the Wine prefix is made" "$(tail -20 "$WORK/wineboot.log")"
}

# Windows' Japanese fonts drawn with the IPA Gothic fonts, and window frames
# that Wine draws and places itself, as there is no window manager on Xvfb.
# regedit reads non-ASCII names only from a UTF-16LE file with a byte-order
# mark.
use_japanese_fonts_without_window_manager() {
  {
    printf '\xff\xfe'
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"ＭＳ Ｐゴシック"="IPAPGothic"' '"ＭＳ ゴシック"="IPAGothic"' '' \
      '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Decorated"="N"' '"Managed"="N"' '' |
      iconv -f UTF-8 -t UTF-16LE
  } >"$WORK/setup.reg"
  env "${WINE_LOCALE[@]}" timeout 60 "$WINE" regedit /S "$(winpath "$WORK/setup.reg")" || die "regedit"
}

# --- texts in code page 932 ---------------------------------------------------

# Code page 932 bytes of a UTF-8 text, as hexadecimal.
hex() { printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -v -tx1 | tr -d ' \n'; }
# Standard input as hexadecimal, and back.
hexof() { od -An -v -tx1 | tr -d ' \n'; }
unhex() {
  local bytes
  bytes=$(sed 's/../\\x&/g')
  printf '%b' "$bytes"
}
sjis() { iconv -f UTF-8 -t CP932; }

# --- running programs ---------------------------------------------------------

# Every Wine process runs in the locale chosen (the Japanese one, code page
# 932, unless use_code_page said otherwise). The deadline (WINE_TIMEOUT
# seconds, 60 unless set) only guards against a hung program.
wine() { env "${WINE_LOCALE[@]}" timeout "${WINE_TIMEOUT:-60}" "$WINE" "$@"; }

# The probe (tests/win32) reads what a user would see and get through the
# Win32 API, and presses what a user would.
PROBE=$LODWEN_ROOT/build/windows/tests/lodwen-probe.exe
probe_raw() { wine "$PROBE" "$@"; }
probe() { probe_raw "$@" | tr -d '\r'; } # its text lines end in CR LF
# PROBE_DEADLINE bounds one probe in the background (120 s unless set).
probe_bg() { background env "${WINE_LOCALE[@]}" timeout "${PROBE_DEADLINE:-120}" "$WINE" "$PROBE" "$@"; }
# held FILE: the probe writing to FILE says it holds what it was asked to.
# shellcheck disable=SC2317 # run through wait_for
held() { grep -qs '^held' "$1"; }
# The value of NAME=VALUE in the probe's line on standard input.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
# find_window CAPTION [MILLISECONDS]: the window's handle, once it is there.
find_window() { probe find "$(hex "$1")" "${2:-20000}"; }
box_text() { probe info "$1" | grep ' id=65535 ' | field text; }
# press_ok HWND: dismisses the message box, checks it is gone.
press_ok() {
  probe click "$1" 1 >/dev/null
  probe gone "$1" 10000 >/dev/null
}

# The values of a registry key as "name type value" lines, sorted; reg
# writes them in the code page (a key's default value is "(既定)").
reg_values() {
  wine reg query "$1" 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r' |
    sed -n 's/^    \([^ ]*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1 \2 \3/p' | LC_ALL=C sort
}

# --- Explorer's verb ------------------------------------------------------------

# The class Lodwen.exe serves the verb 「Lodwen で検索」 as, and the verb's key.
VERB_CLASS='{66CE4F8B-A6D5-415D-B624-EA52EC0C5C47}'
VERB_NAME=LodwenSearch

# Wine 8 looks COM classes up in HKEY_LOCAL_MACHINE only, where Windows also
# finds the user's own (HKEY_CURRENT_USER\Software\Classes): the user's class
# key is copied there, for COM under Wine to start the server as Windows does.
mirror_user_class() { # CLASS
  local from=$WORK/class-hkcu.reg
  wine reg export "HKCU\\Software\\Classes\\CLSID\\$1" "$(winpath "$from")" /y >/dev/null 2>&1 ||
    return 1
  {
    printf '\xff\xfe'
    iconv -f UTF-16 -t UTF-8 "$from" | sed 's/^\[HKEY_CURRENT_USER\\/[HKEY_LOCAL_MACHINE\\/' |
      iconv -f UTF-8 -t UTF-16LE
  } >"$WORK/class-hklm.reg"
  wine regedit /S "$(winpath "$WORK/class-hklm.reg")"
}

# verb_client_bg OUT LIST [leave]: Explorer's use of the verb (tests/win32's
# lodwen-verb-client) over the names in LIST (UTF-8, one a line), in the
# background; what it saw, and the server's exit code, land in OUT.
VERB_CLIENT=$LODWEN_ROOT/build/windows/tests/lodwen-verb-client.exe
verb_client_bg() {
  local out=$1 list=$2
  shift 2
  background env LC_ALL=ja_JP.UTF-8 timeout "${PROBE_DEADLINE:-120}" "$WINE" "$VERB_CLIENT" \
    "$VERB_NAME" "$(winpath "$list")" 100000 "$@" >"$out"
}
