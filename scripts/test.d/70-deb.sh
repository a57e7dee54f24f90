#!/usr/bin/env bash
# The Debian package end to end, as a user meets it: made by
# `cmake --build --preset gtk --target package`, checked with lintian,
# installed on this machine with apt, its two programs run from where the
# package put them, then purged. It installs system-wide (as root, or a user
# with sudo); however the suite ends, its cleanup ends the programs it
# started and purges the package.
# Helpers here run through wait_for and expect:
# shellcheck disable=SC2317
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin 70-deb lodwen-deb-test
BEGAN=$SECONDS

{ need_core_packages && need_gtk_build_packages && need_packages dpkg-dev lintian appstream \
  desktop-file-utils xvfb xdotool xclip x11-utils adwaita-icon-theme fonts-ipafont-gothic \
  python3 xdg-utils; } ||
  die "packages installed"

VERSION=$(lodwen_version)
ARCH=$(dpkg --print-architecture)
BUILD=$LODWEN_ROOT/build/gtk
DEB=$BUILD/lodwen_${VERSION}_$ARCH.deb
LODWEN=/usr/bin/lodwen
HOLDER=/usr/libexec/lodwen/lodwen-clipboard-holder
WAYLAND_HOLDER=/usr/libexec/lodwen/lodwen-wayland-clipboard-holder
INSTALLED_HERE=

apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }
# dpkg's state of the package: "ii" installed, "absent" once purged or never
# installed, others in between.
state() {
  local abbrev
  abbrev=$(dpkg-query -W -f='${db:Status-Abbrev}' lodwen 2>/dev/null)
  case $abbrev in "" | "un ") echo absent ;; *) echo "${abbrev% }" ;; esac
}

# --- processes and the package: whatever this suite started is ended ----------

# The installed programs running on this suite's display, found by their
# executables (they detach, so they are no jobs of this shell); once the
# package is removed the kernel shows the executable as deleted.
running() {
  local p exe
  [ -n "${DISPLAY:-}" ] || return 0
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$1" ] || [ "$exe" = "$1 (deleted)" ] || continue
    grep -qxF "DISPLAY=$DISPLAY" < <(tr '\0' '\n' <"$p/environ" 2>/dev/null) || continue
    echo "${p#/proc/}"
  done
}
no_holder() { [ -z "$(running "$HOLDER")" ]; }

deb_cleanup() {
  local p
  for p in $(running "$LODWEN") $(running "$HOLDER"); do kill "$p" 2>/dev/null; done
  if [ -n "$INSTALLED_HERE" ] && [ "$(state)" != absent ]; then
    echo "cleanup: purging lodwen"
    apt_get -qq remove --purge lodwen >/dev/null 2>&1
  fi
}
on_cleanup deb_cleanup

# A package installed before this suite may be the user's own: leave it alone.
[ "$(state)" = absent ] || die "lodwen is not installed before the suite" \
  "dpkg state: $(state); the suite installs and purges its own, so remove it first"

# --- building it ------------------------------------------------------------------
section "building the package"
rm -f "$BUILD"/lodwen_*.deb
built=$SECONDS
{ cmake --preset gtk -S "$LODWEN_ROOT" && cmake --build --preset gtk --target package; } \
  >"$WORK/build.log" 2>&1 || die "package built" "$(tail -n 40 "$WORK/build.log")"
echo "     (configure, build and package: $((SECONDS - built)) s)"
check "one package, named by the project's version and dpkg's architecture" \
  "$(ls "$BUILD"/lodwen_*.deb)" "$DEB"
[ -f "$DEB" ] || finish

field() { dpkg-deb -f "$DEB" "$1"; }
check "control: package, version, architecture, section, priority" \
  "$(field Package) $(field Version) $(field Architecture) $(field Section) $(field Priority)" \
  "lodwen $VERSION $ARCH utils optional"
check "control: maintainer" "$(field Maintainer)" "Lodwen developers <developers@lodwen.org>"
if [ -n "$(field Description | sed -n 2p)" ]; then pass "control: a long description"; else
  fail "control: a long description" "$(field Description)"
fi

X=$WORK/x
dpkg-deb -x "$DEB" "$X" || die "dpkg-deb -x"

# Everything the package holds, with its mode and owner.
check "contents, modes and owners (dpkg-deb -c)" \
  "$(dpkg-deb -c "$DEB" | awk '{print $1, $2, $6}' | LC_ALL=C sort -k3)" \
  "drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/lodwen
-rwxr-xr-x root/root ./usr/bin/lodwen-report
drwxr-xr-x root/root ./usr/libexec/
drwxr-xr-x root/root ./usr/libexec/lodwen/
-rwxr-xr-x root/root ./usr/libexec/lodwen/lodwen-clipboard-holder
-rwxr-xr-x root/root ./usr/libexec/lodwen/lodwen-wayland-clipboard-holder
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/lodwen.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/lodwen/
-rw-r--r-- root/root ./usr/share/doc/lodwen/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/lodwen/copyright
drwxr-xr-x root/root ./usr/share/file-manager/
drwxr-xr-x root/root ./usr/share/file-manager/actions/
-rw-r--r-- root/root ./usr/share/file-manager/actions/lodwen.desktop
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/22x22/
drwxr-xr-x root/root ./usr/share/icons/hicolor/22x22/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/22x22/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/24x24/
drwxr-xr-x root/root ./usr/share/icons/hicolor/24x24/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/24x24/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/lodwen.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/lodwen.svg
drwxr-xr-x root/root ./usr/share/kio/
drwxr-xr-x root/root ./usr/share/kio/servicemenus/
-rw-r--r-- root/root ./usr/share/kio/servicemenus/lodwen.desktop
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/lodwen
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/lodwen-report.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/lodwen.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/org.lodwen.lodwen.metainfo.xml
drwxr-xr-x root/root ./usr/share/nemo/
drwxr-xr-x root/root ./usr/share/nemo/actions/
-rw-r--r-- root/root ./usr/share/nemo/actions/lodwen.nemo_action"

# The dependencies are what dpkg-shlibdeps finds in the packaged programs.
mkdir -p "$WORK/shlibs/debian" && touch "$WORK/shlibs/debian/control"
shlibs=$(cd "$WORK/shlibs" && dpkg-shlibdeps -O "$X/usr/bin/lodwen" "$X/usr/bin/lodwen-report" \
  "$X$HOLDER" "$X$WAYLAND_HOLDER" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
check "Depends: the libraries the programs link" "$(field Depends)" "$shlibs"
case $shlibs in
  *libgtk-3-0*libx11-6*) ;;
  *) fail "dpkg-shlibdeps sees GTK and Xlib" "$shlibs" ;;
esac

section "the programs: stripped, no RPATH, Debian's hardening"
# What each program shows of its build: symbol table, search paths, the
# position-independent and bind-now flags, read-only relocations, the stack
# protector's and the fortified functions' imports.
# (Read whole first: grep -q leaving a pipe early fails it under pipefail.)
elf_traits() {
  local t=() sections dynamic segments imports
  sections=$(readelf -SW "$1") dynamic=$(readelf -dW "$1") segments=$(readelf -lW "$1")
  imports=$(nm -D "$1")
  grep -q ' \.symtab ' <<<"$sections" || t+=(stripped)
  grep -qE 'RPATH|RUNPATH' <<<"$dynamic" || t+=(no-rpath)
  grep -q 'FLAGS_1.* PIE' <<<"$dynamic" && t+=(pie)
  grep -q 'BIND_NOW' <<<"$dynamic" && t+=(bindnow)
  grep -q GNU_RELRO <<<"$segments" && t+=(relro)
  grep -q ' __stack_chk_fail@' <<<"$imports" && t+=(stack-protector)
  grep -qE ' __[a-z_]+_chk@' <<<"$imports" && t+=(fortify)
  echo "${t[*]}"
}
# The holders call no function that has a fortified form.
while read -r program traits; do
  check "$program: $traits" "$(elf_traits "$X$program")" "$traits"
done <<EOF
/usr/bin/lodwen stripped no-rpath pie bindnow relro stack-protector fortify
/usr/bin/lodwen-report stripped no-rpath pie bindnow relro stack-protector fortify
$HOLDER stripped no-rpath pie bindnow relro stack-protector
$WAYLAND_HOLDER stripped no-rpath pie bindnow relro stack-protector
EOF

section "documents and desktop integration"
for page in lodwen lodwen-report; do
  check "$page.1.gz: the project's version" \
    "$(zcat "$X/usr/share/man/man1/$page.1.gz" | sed -n '1s/.*"Lodwen \([^"]*\)".*/\1/p')" "$VERSION"
done
zcat "$X/usr/share/doc/lodwen/changelog.Debian.gz" >"$WORK/changelog"
check "changelog.Debian.gz: newest entry is this version" "$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)" \
  "$VERSION"
COPYRIGHT=$X/usr/share/doc/lodwen/copyright
check "copyright: machine-readable format" "$(head -n 1 "$COPYRIGHT")" \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
check "copyright: the holder in LICENSE" "$(sed -n 's/^Copyright: //p' "$COPYRIGHT")" \
  "$(sed -n 's/^Copyright (c) //p' "$LODWEN_ROOT/LICENSE")"
check_file "copyright: the licence text of LICENSE" \
  <(sed -n '/^License: Expat$/,$p' "$COPYRIGHT" | tail -n +2 | sed 's/^ //; s/^\.$//') \
  <(sed -n '/^Permission is hereby granted/,$p' "$LODWEN_ROOT/LICENSE")
DESKTOP=$X/usr/share/applications/lodwen.desktop
expect "desktop-file-validate" desktop-file-validate "$DESKTOP"
check "desktop entry: Exec, MimeType, Keywords" \
  "$(grep -cxE 'Exec=lodwen %F|MimeType=text/plain;|Keywords=.+;|Keywords\[ja\]=.+;' "$DESKTOP")" 4
# The metadata with the desktop entry and icon it names, as installed.
if appstreamcli validate-tree --no-net --pedantic "$X" >"$WORK/appstream.out" 2>&1; then
  pass "appstreamcli validate-tree"
else
  fail "appstreamcli validate-tree" "$(cat "$WORK/appstream.out")"
fi

# --- the file managers' actions and the icon's sizes ----------------------------
section "file managers' actions and icons"
# Each action file read as its file manager reads it, a key file (a line that
# is no group, key or comment, or a key twice in a group, fails), and the
# keys that offer Lodwen for any selection of files and pass them all to one
# run. desktop-file-validate knows only application entries, links and
# directories, so it rejects KIO's service type and the actions' type by
# their type alone; the application entry above is what it checks.
action_keys() {
  python3 - "$1" "$2" <<'PY'
import configparser, sys
parser = configparser.ConfigParser(strict=True, interpolation=None, delimiters=('=',),
                                   comment_prefixes=('#',), empty_lines_in_values=False)
parser.optionxform = str
try:
    parser.read(sys.argv[1], encoding='utf-8')
    print('\n'.join(f'{k}={v}' for k, v in parser[sys.argv[2]].items()
                    if not k.startswith(('Name', 'Comment', 'Tooltip'))))
except (configparser.Error, KeyError, UnicodeDecodeError) as e:
    print(f'unreadable: {e!r}')
PY
}
while IFS='|' read -r file group expected; do
  check "$file [$group]" "$(action_keys "$X$file" "$group")" "$(tr ';' '\n' <<<"$expected" | sed 's/,$/;/')"
done <<'EOF2'
/usr/share/kio/servicemenus/lodwen.desktop|Desktop Entry|Type=Service;X-KDE-ServiceTypes=KonqPopupMenu/Plugin;MimeType=all/allfiles,;Actions=search,;X-KDE-Priority=TopLevel
/usr/share/kio/servicemenus/lodwen.desktop|Desktop Action search|Icon=lodwen;Exec=lodwen %F
/usr/share/nemo/actions/lodwen.nemo_action|Nemo Action|Exec=lodwen %F;Icon-Name=lodwen;Selection=notnone;Extensions=nodirs,;Quote=double;Dependencies=lodwen,
/usr/share/file-manager/actions/lodwen.desktop|Desktop Entry|Type=Action;Icon=lodwen;Profiles=files,
/usr/share/file-manager/actions/lodwen.desktop|X-Action-Profile files|Exec=lodwen %F;MimeTypes=all/allfiles,;SelectionCount=>0
EOF2
for file in /usr/share/kio/servicemenus/lodwen.desktop /usr/share/nemo/actions/lodwen.nemo_action \
  /usr/share/file-manager/actions/lodwen.desktop; do
  check "$file: named in English and Japanese" \
    "$(grep -cxE 'Name=Search with Lodwen|Name\[ja\]=Lodwen で検索' "$X$file")" 2
done
# Each hicolor PNG is as large as the folder it is in says.
for size in 16 22 24 32 48 64 128 256; do
  png=$X/usr/share/icons/hicolor/${size}x$size/apps/lodwen.png
  check "hicolor ${size}x$size: a PNG of that size with alpha" \
    "$(od -An -v -tx1 -j12 -N14 "$png" 2>/dev/null | tr -d ' \n')" \
    "$(printf '49484452%08x%08x0806' "$size" "$size")"
done

section "lintian"
lintian --pedantic --display-info --fail-on error,warning --color never "$DEB" >"$WORK/lintian.out" \
  2>"$WORK/lintian.err"
rc=$?
echo "     lintian $(lintian --print-version), its tags:"
sed 's/^/     /' "$WORK/lintian.out"
if [ "$rc" -eq 0 ] && ! grep -qE '^[EW]: ' "$WORK/lintian.out"; then
  pass "lintian: no error, no warning"
else
  fail "lintian: no error, no warning" "exit status $rc" "$(grep -E '^[EW]: ' "$WORK/lintian.out")" \
    "$(grep -v 'root privileges' "$WORK/lintian.err")"
fi

# --- the user's default for text files stays theirs -------------------------------
# A user who chose an editor for text/plain keeps it once the package is in;
# xdg-mime answers as a file manager outside GNOME and KDE would.
MIME_HOME=$WORK/mime-home
mkdir -p "$MIME_HOME/.local/share/applications" "$MIME_HOME/.config" "$WORK/no-choice"
printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=true %%F\nMimeType=text/plain;\n' \
  >"$MIME_HOME/.local/share/applications/editor.desktop"
xdg_mime_as() {
  local home=$1
  shift
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" xdg-mime "$@"
}
xdg_mime_as "$MIME_HOME" default editor.desktop text/plain
check "before the package: the user's editor opens text/plain" \
  "$(xdg_mime_as "$MIME_HOME" query default text/plain)" editor.desktop
NO_CHOICE_BEFORE=$(xdg_mime_as "$WORK/no-choice" query default text/plain)

# --- installing it ---------------------------------------------------------------
section "apt install"
INSTALLED_HERE=1
apt_get install "$DEB" >"$WORK/install.log" 2>&1 ||
  die "apt-get install ./lodwen_${VERSION}_$ARCH.deb" "$(tail -n 20 "$WORK/install.log")"
check "installed" "$(state) $(dpkg-query -W -f='${Version}' lodwen)" "ii $VERSION"
dpkg -L lodwen >"$WORK/owned"
# A file manager offers "Open with Lodwen" for text files: the desktop
# database, rebuilt by dpkg's trigger, names the entry for text/plain.
mime_apps() { sed -n 's/^text\/plain=//p' /usr/share/applications/mimeinfo.cache 2>/dev/null; }
case ";$(mime_apps)" in
  *";lodwen.desktop;"*) pass "desktop database: lodwen.desktop opens text/plain" ;;
  *) fail "desktop database: lodwen.desktop opens text/plain" "text/plain=$(mime_apps)" ;;
esac

check "after the package: the user's editor still opens text/plain" \
  "$(xdg_mime_as "$MIME_HOME" query default text/plain)" editor.desktop
echo "     (a user who never chose: xdg-mime names '$NO_CHOICE_BEFORE' before the package," \
  "'$(xdg_mime_as "$WORK/no-choice" query default text/plain)' after; text/plain=$(mime_apps))"

section "the installed lodwen-report"
mkdir -p "$WORK/files" "$WORK/home" "$WORK/cfg/lodwen"
printf 'alpha key\r\n\r\n  key\tTAB  \nno match\nKEY upper\n日本語の key 行\n' >"$WORK/files/メモ a.txt"
printf "'comment key\nxkeyx\n" >"$WORK/files/c.txt"
HEADER=$'\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9akey\r\n' # 検索：key
# The reports, written here from the rules, not by the program.
{
  printf '%s' "$HEADER"
  printf 'メモ a.txt\t1\talpha key\r\n'
  printf 'メモ a.txt\t3\tkey\tTAB\r\n'
  printf 'メモ a.txt\t6\t日本語の key 行\r\n'
  printf 'c.txt\t2\txkeyx\r\n'
} >"$WORK/listing"
printf '%sメモ a.txt\t4\r\nc.txt\t2\r\n' "$HEADER" >"$WORK/count"
while read -r expected options; do
  # shellcheck disable=SC2086 # the options are words
  (cd "$WORK/files" && /usr/bin/lodwen-report --key=key $options 'メモ a.txt' c.txt) \
    >"$WORK/report.out" 2>"$WORK/report.err"
  rc=$?
  check "lodwen-report $options: exit status, nothing on stderr" "$rc $(cat "$WORK/report.err")" "0 "
  check_file "lodwen-report $options: the report's bytes" "$WORK/report.out" "$WORK/$expected"
done <<EOF
listing --moji --cmt
count --line
EOF

section "the installed lodwen, a batch run on Xvfb"
start_xvfb 1024x768x24 || die "Xvfb starts"
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 # no accessibility bus on this bare display

notice() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^lodwen$' 2>/dev/null); do
    grep -q '"lodwen-notice"' < <(xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null) && echo "$w" && return 0
  done
  return 1
}
# Run the way a shell script captures output, $(lodwen ...), so that a
# process keeping standard output open would keep the run from ending.
run_lodwen() {
  local out
  out=$(cd "$WORK/files" && HOME=$WORK/home XDG_CONFIG_HOME=$WORK/cfg timeout 60 "$LODWEN" "$@" \
    2>"$WORK/lodwen.err"
    echo "rc=$?")
  printf '%s\n' "$out" >"$WORK/lodwen.result"
}
clipboard() { timeout 5 xclip -o -selection clipboard -t UTF8_STRING; }

printf '[main]\r\nkey=key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n' >"$WORK/cfg/lodwen/lodwen.ini"
background run_lodwen "$WORK/files/メモ a.txt" "$WORK/files/c.txt"
if wait_for 20 notice >/dev/null; then
  pass "the notice shows"
  xdotool windowfocus --sync "$(notice)" key Return
  wait_for 15 test -s "$WORK/lodwen.result"
  check "lodwen exits 0 once the notice is dismissed" "$(cat "$WORK/lodwen.result" 2>/dev/null)" "rc=0"
  check_file "the report stays on the clipboard after lodwen has ended" <(clipboard) "$WORK/listing"
  holders=$(running "$HOLDER")
  check "one holder serves it, from $HOLDER" "$(wc -w <<<"$holders")" 1
  # Another program copies: the holder gives way and ends.
  printf 'other text' >"$WORK/other"
  xclip -quiet -selection clipboard -i <"$WORK/other" >/dev/null 2>&1 &
  register_pid $!
  if wait_for 15 no_holder; then pass "the holder ends when another program copies"; else
    fail "the holder ends when another program copies" "still running: $(running "$HOLDER")"
  fi
else
  fail "the notice shows" "$(cat "$WORK/lodwen.err")"
fi

# --- removing it -------------------------------------------------------------------
section "apt remove --purge"
apt_get remove --purge lodwen >"$WORK/remove.log" 2>&1
check "apt-get remove --purge lodwen" "$?" 0
check "dpkg knows no lodwen any more" "$(state)" absent
# Every path the package had is gone, but for directories other packages
# share (dpkg still names an owner for them).
leftovers() {
  local path
  while IFS= read -r path; do
    [ "$path" = "/." ] && continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    echo "$path"
  done <"$WORK/owned"
}
check "no file of the package left" "$(leftovers)" ""
check "no holder or lodwen running" "$(running "$HOLDER") $(running "$LODWEN")" " "
case ";$(mime_apps)" in
  *";lodwen.desktop;"*) fail "desktop database forgets lodwen.desktop" "text/plain=$(mime_apps)" ;;
  *) pass "desktop database forgets lodwen.desktop" ;;
esac

echo "70-deb: $((SECONDS - BEGAN)) s"
finish
