# Wine as the Windows suites and benchmarks run it: 64-bit, in the Japanese
# locale (code page 932), in a prefix of their own. Sourced after harness.sh
# (for die and $WORK), with WINEPREFIX exported.
# shellcheck shell=bash

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# The Windows form of a Unix path (Wine maps Z: to /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Makes the prefix (the first start takes a minute or more on a slow
# machine) and waits until its server has written it.
boot_wine_prefix() {
  LC_ALL=ja_JP.UTF-8 timeout 300 "$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1
  LC_ALL=ja_JP.UTF-8 timeout 300 "$WINESERVER" -w 2>/dev/null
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
  LC_ALL=ja_JP.UTF-8 timeout 60 "$WINE" regedit /S "$(winpath "$WORK/setup.reg")" || die "regedit"
}
