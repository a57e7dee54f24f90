#!/usr/bin/env bash
# Settings-save faults on Linux: a full disk, a read-only file system, a
# read-only directory, a settings file replaced by a directory, a read-only
# settings file and, for root, a user's link to a root-only file. Each save
# must fail with "<path> に書き込めません." and leave what was there byte for
# byte as it was, with no temporary file left behind. Last, a rewrite in
# place killed at each of its steps must leave the old or the new text whole.
#   save_faults.sh LODWEN_SAVE_PROBE
# The cases that need a tmpfs mount are skipped, saying so, when mounting is
# impossible (not root, or no mount rights in a container).
set -uo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../../scripts/lib.sh"
# shellcheck source=scripts/harness.sh
source "$LODWEN_ROOT/scripts/harness.sh"
harness_begin "settings-save faults" lodwen-save

# Open to the unprivileged user of the read-only directory case.
chmod 755 "$WORK"
# A copy that an unprivileged user may run, wherever the build tree lives.
probe=$WORK/lodwen-save-probe
{ cp "$1" "$probe" && chmod 755 "$probe"; } || exit 2
mounts=()
# What the harness cannot know: the mounts, and directories it could not
# empty without write permission.
# shellcheck disable=SC2317 # run through on_cleanup
save_cleanup() {
  local m
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  chmod -R u+w "$WORK" 2>/dev/null
}
on_cleanup save_cleanup

old=$'[other]\r\nkeep=this\r\n[main]\r\nkey=old key\r\nmoji=0\r\nline=0\r\ncmt=1\r\n; last line'
new=$'[other]\r\nkeep=this\r\n[main]\r\nkey=a new key\r\nmoji=1\r\nline=1\r\ncmt=0\r\n; last line'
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
  "$@" "$probe" "$path" "a new key" moji line >"$WORK/$name.out" 2>"$WORK/$name.err"
  rc=$?
  after=$(picture "$dir")
  printf '%s に書き込めません.\n' "$path" >"$WORK/$name.want"
  if [ "$rc" != 1 ]; then
    fail "$name" "exit code $rc, expected 1"
  elif ! cmp -s "$WORK/$name.want" "$WORK/$name.err"; then
    fail "$name" "error text '$(cat "$WORK/$name.err")', expected '$(cat "$WORK/$name.want")'"
  elif [ "$before" != "$after" ]; then
    fail "$name" "the directory changed:" "$(diff <(echo "$before") <(echo "$after"))"
  else
    pass "$name: $(cat "$WORK/$name.err")"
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
mkdir -p "$WORK/plain"
printf '%s' "$old" >"$WORK/plain/lodwen.ini"
if "$probe" "$WORK/plain/lodwen.ini" "a new key" moji line &&
  [ "$(cat "$WORK/plain/lodwen.ini")" = "$new" ] &&
  [ "$(ls -A "$WORK/plain")" = lodwen.ini ]; then
  pass saves-into-a-writable-directory
else
  fail saves-into-a-writable-directory "the file holds: $(od -c "$WORK/plain/lodwen.ini" | head)"
fi

# A full disk: the file system has no block left for the new file.
if mount_tmpfs "$WORK/full" 64k; then
  printf '%s' "$old" >"$WORK/full/lodwen.ini"
  head -c 1M /dev/zero >"$WORK/full/filler" 2>/dev/null
  expect_refused full-disk "$WORK/full"
else
  skip full-disk "cannot mount a tmpfs here (needs root with mount rights)"
fi

# A file system mounted read-only: even root cannot write there.
if mount_tmpfs "$WORK/ro" 64k; then
  printf '%s' "$old" >"$WORK/ro/lodwen.ini"
  mount -o remount,ro "$WORK/ro"
  expect_refused read-only-file-system "$WORK/ro"
else
  skip read-only-file-system "cannot mount a tmpfs here (needs root with mount rights)"
fi

# A read-only directory, saved into by an unprivileged user (root would
# override the permission bits).
mkdir -p "$WORK/rodir"
printf '%s' "$old" >"$WORK/rodir/lodwen.ini"
chmod 644 "$WORK/rodir/lodwen.ini"
chmod 555 "$WORK/rodir"
if [ "$(id -u)" -eq 0 ]; then
  expect_refused read-only-directory "$WORK/rodir" setpriv --reuid=65534 --regid=65534 --clear-groups --
else
  expect_refused read-only-directory "$WORK/rodir"
fi

# The settings file replaced by a directory (with something in it).
mkdir -p "$WORK/replaced/lodwen.ini"
printf 'not settings\n' >"$WORK/replaced/lodwen.ini/inside.txt"
expect_refused settings-file-is-a-directory "$WORK/replaced"

# A settings file made read-only on purpose is kept, as on Windows (root's
# save too, where the tests run as root).
mkdir -p "$WORK/rofile"
printf '%s' "$old" >"$WORK/rofile/lodwen.ini"
chmod 444 "$WORK/rofile/lodwen.ini"
expect_refused read-only-settings-file "$WORK/rofile"

# Root saving the settings of a user (sudo -E) whose settings file is a link
# to a root-only file: the link is followed only as far as that user could.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$WORK/rootonly" "$WORK/userhome"
  chmod 700 "$WORK/rootonly"
  printf 'root only\n' >"$WORK/rootonly/secret"
  chown 65534:65534 "$WORK/userhome"
  ln -s ../rootonly/secret "$WORK/userhome/lodwen.ini"
  chown -h 65534:65534 "$WORK/userhome/lodwen.ini"
  expect_refused root-through-a-users-link "$WORK/userhome"
  if [ "$(cat "$WORK/rootonly/secret")" = "root only" ] && [ "$(ls -A "$WORK/rootonly")" = secret ]; then
    pass "root-through-a-users-link: the root-only file is untouched"
  else
    fail root-through-a-users-link "the root-only directory changed: $(ls -A "$WORK/rootonly"; cat "$WORK/rootonly/secret")"
  fi
else
  skip root-through-a-users-link "needs root"
fi

# A file with a second hard link is rewritten in place, so a save killed
# at any of the rewrite's steps must leave the old text or the new one whole
# (the new one perhaps followed by blanks, which a settings reader skips),
# never a mix of the two. strace's fault injection kills the probe as it
# enters the system call: the Nth of that name.
#   key   syscall   N   (a longer key makes the new text longer than the old)
kill_points=(
  "a new key" pwrite64 1
  "a new key" pwrite64 2
  "a new key" fsync 1
  "a new key" fsync 2
  k pwrite64 1
  k fsync 1
  k ftruncate 1
  k fsync 2
)
# whole_as TEXT LEFT: LEFT is TEXT followed by nothing but blanks.
whole_as() {
  local rest=${2#"$1"}
  [ "${2:0:${#1}}" = "$1" ] && [ -z "${rest//[ ]/}" ]
}
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  skip killed-rewrite "strace cannot trace here"
else
  for ((i = 0; i < ${#kill_points[@]}; i += 3)); do
    key=${kill_points[i]} call=${kill_points[i + 1]} nth=${kill_points[i + 2]}
    name="killed-rewrite-${key// /-}-$call-$nth"
    dir=$WORK/$name
    mkdir -p "$dir/whole"
    # What an uninterrupted save makes of the old text.
    printf '%s' "$old" >"$dir/whole/lodwen.ini"
    "$probe" "$dir/whole/lodwen.ini" "$key" moji line || { fail "$name" "the plain save failed"; continue; }
    mkdir -p "$dir/linked"
    printf '%s' "$old" >"$dir/linked/lodwen.ini"
    ln "$dir/linked/lodwen.ini" "$dir/linked/backup.ini"
    # In a subshell of its own, whose stderr keeps the shell's "Killed".
    (
      strace -f -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$nth" \
        "$probe" "$dir/linked/lodwen.ini" "$key" moji line
      exit $?
    ) 2>/dev/null
    rc=$?
    left=$(cat "$dir/linked/lodwen.ini"; printf .)
    left=${left%.}
    saved=$(cat "$dir/whole/lodwen.ini"; printf .)
    saved=${saved%.}
    if [ "$rc" != 137 ]; then
      fail "$name" "the probe was not killed there (exit code $rc)"
    elif ! whole_as "$old" "$left" && ! whole_as "$saved" "$left"; then
      fail "$name" "a mix of old and new text is left:" "$(od -c "$dir/linked/lodwen.ini" | head -20)"
    elif [ "$(find "$dir/linked" -mindepth 1 -printf '%f ' | tr ' ' '\n' | sort | tr '\n' ' ')" != "backup.ini lodwen.ini " ] ||
      [ "$(stat -c %i "$dir/linked/lodwen.ini")" != "$(stat -c %i "$dir/linked/backup.ini")" ]; then
      fail "$name" "the hard link or the directory changed: $(ls -Ai "$dir/linked")"
    else
      pass "$name: $(whole_as "$old" "$left" && echo "the old text" || echo "the new text") whole"
    fi
  done
fi

finish
