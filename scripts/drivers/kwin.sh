# shellcheck shell=bash
# KWin, on its virtual back end, in a session bus of its own; there is no
# keyboard to type into it here, so its scripting closes windows. Source it
# after drivers/wayland.sh.
# shellcheck disable=SC2317 # helpers run through wait_for, expect or background

start_kwin() {
  new_runtime kwin
  # kwin_wayland carries a file capability (CAP_SYS_RESOURCE, for its
  # resource limits) that a container may not grant, and then it cannot be
  # run at all; a copy carries none and runs the same.
  cp /usr/bin/kwin_wayland "$U/bin/kwin_wayland" || return 1
  start_in_bus "$U/bin/kwin_wayland" --virtual --no-lockscreen --socket lodwen-kwin || return 1
  wait_for 30 eval 'on_bus gdbus call --session --dest org.freedesktop.DBus --object-path / \
    --method org.freedesktop.DBus.NameHasOwner org.kde.KWin 2>/dev/null | grep -q true'
}

# Asks KWin to close lodwen's windows titled `caption`, the way its close
# button does; repeats until the run NAME has ended.
KWIN_SCRIPTS=0
kwin_close() { # CAPTION NAME
  printf 'workspace.clientList().forEach(function (c) { if (c.caption == "%s") c.closeWindow(); });\n' \
    "$1" >"$U/close.js"
  chmod 644 "$U/close.js"
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    KWIN_SCRIPTS=$((KWIN_SCRIPTS + 1))
    on_bus gdbus call --session --dest org.kde.KWin --object-path /Scripting \
      --method org.kde.kwin.Scripting.loadScript "$U/close.js" "lodwen-close-$KWIN_SCRIPTS" >/dev/null
    on_bus gdbus call --session --dest org.kde.KWin --object-path /Scripting \
      --method org.kde.kwin.Scripting.start >/dev/null
    wait_for 1 test -s "$WORK/$2.result" && return 0
  done
  return 1
}

# The batch run's notice: up once the report is on the clipboard (or the
# notice sets it itself); closed as its close button would.
kwin_notice_shows() { clipboard_becomes "$WORK/expected1" 20; }
kwin_dismiss_notice() { kwin_close lodwen "batch-$SESSION"; }
