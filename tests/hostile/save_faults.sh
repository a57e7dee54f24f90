#!/usr/bin/env bash
# Settings-save faults on Linux: a full disk, a read-only file system, a
# read-only directory and a settings file replaced by a directory. Each save
# must fail with "<path> に書き込めません." and leave what was there byte for
# byte as it was, with no temporary file left behind.
#   save_faults.sh LODWEN_SAVE_PROBE
# The cases that need a tmpfs mount are skipped, saying so, when mounting is
# impossible (not root, or no mount rights in a container).
set -uo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/lodwen-save.XXXXXX")
chmod 755 "$work"
# A copy that an unprivileged user may run, wherever the build tree lives.
probe=$work/lodwen-save-probe
cp "$1" "$probe" && chmod 755 "$probe" || exit 2
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

old=$'[other]\r\nkeep=this\r\n[main]\r\nkey=old key\r\nmoji=0\r\nline=0\r\ncmt=1\r\n; last line'
new=$'[other]\r\nkeep=this\r\n[main]\r\nkey=a new key\r\nmoji=1\r\nline=1\r\ncmt=0\r\n; last line'
failures=0
passed=0

fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

# A picture of a directory tree: names, types, sizes and contents' digests.
picture() {
  (cd "$1" && find . -printf '%p %y %s\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# expect_refused NAME DIRECTORY [RUNNER...]: saving into DIRECTORY/lodwen.ini
# fails with the save error and changes nothing in DIRECTORY.
expect_refused() {
  local name=$1 dir=$2
  shift 2
  local path=$dir/lodwen.ini before after rc
  before=$(picture "$dir")
  "$@" "$probe" "$path" "a new key" moji line >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
  after=$(picture "$dir")
  printf '%s に書き込めません.\n' "$path" >"$work/$name.want"
  if [ "$rc" != 1 ]; then
    fail "$name" "exit code $rc, expected 1"
  elif ! cmp -s "$work/$name.want" "$work/$name.err"; then
    fail "$name" "error text '$(cat "$work/$name.err")', expected '$(cat "$work/$name.want")'"
  elif [ "$before" != "$after" ]; then
    fail "$name" "the directory changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  else
    passed=$((passed + 1))
    echo "ok   $name: $(cat "$work/$name.err")"
  fi
}

# A tmpfs of `size` at a new directory, or nothing (and a message) if impossible.
mount_tmpfs() {
  local at=$1 size=$2
  mkdir -p "$at"
  if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o "size=$size,mode=755" tmpfs "$at" 2>/dev/null; then
    return 1
  fi
  mounts+=("$at")
}

# The probe itself must be able to save, or every refusal below proves nothing.
mkdir -p "$work/plain"
printf '%s' "$old" >"$work/plain/lodwen.ini"
if "$probe" "$work/plain/lodwen.ini" "a new key" moji line &&
  [ "$(cat "$work/plain/lodwen.ini")" = "$new" ] &&
  [ "$(ls -A "$work/plain")" = lodwen.ini ]; then
  passed=$((passed + 1))
  echo "ok   saves-into-a-writable-directory"
else
  fail saves-into-a-writable-directory "the file holds: $(od -c "$work/plain/lodwen.ini" | head)"
fi

# A full disk: the file system has no block left for the new file.
if mount_tmpfs "$work/full" 64k; then
  printf '%s' "$old" >"$work/full/lodwen.ini"
  head -c 1M /dev/zero >"$work/full/filler" 2>/dev/null
  expect_refused full-disk "$work/full"
else
  echo "SKIP full-disk: cannot mount a tmpfs here (needs root with mount rights)"
fi

# A file system mounted read-only: even root cannot write there.
if mount_tmpfs "$work/ro" 64k; then
  printf '%s' "$old" >"$work/ro/lodwen.ini"
  mount -o remount,ro "$work/ro"
  expect_refused read-only-file-system "$work/ro"
else
  echo "SKIP read-only-file-system: cannot mount a tmpfs here (needs root with mount rights)"
fi

# A read-only directory, saved into by an unprivileged user (root would
# override the permission bits).
mkdir -p "$work/rodir"
printf '%s' "$old" >"$work/rodir/lodwen.ini"
chmod 644 "$work/rodir/lodwen.ini"
chmod 555 "$work/rodir"
if [ "$(id -u)" -eq 0 ]; then
  expect_refused read-only-directory "$work/rodir" setpriv --reuid=65534 --regid=65534 --clear-groups --
else
  expect_refused read-only-directory "$work/rodir"
fi

# The settings file replaced by a directory (with something in it).
mkdir -p "$work/replaced/lodwen.ini"
printf 'not settings\n' >"$work/replaced/lodwen.ini/inside.txt"
expect_refused settings-file-is-a-directory "$work/replaced"

echo "settings-save faults: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
