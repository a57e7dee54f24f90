# Shared helpers for the project's scripts; source it, do not run it.

LODWEN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export LODWEN_ROOT

# The project's version, from the one file that holds it (CMakeLists.txt's
# project() reads it too).
lodwen_version() {
  local version
  read -r version <"$LODWEN_ROOT/VERSION" && [ -n "$version" ] && echo "$version"
}

# Runs a command as root (directly, or through sudo for a normal user).
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are not installed yet.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  if [ -z "${LODWEN_APT_UPDATED:-}" ]; then
    as_root apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
    export LODWEN_APT_UPDATED=1
  fi
  # Another install may hold the package database for a while: wait for it.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends \
    "${missing[@]}" >&2
}

# What the gtk preset (the Linux desktop program, its X11 and Wayland
# clipboard holders) needs to build.
need_gtk_build_packages() {
  need_packages libgtk-3-dev libx11-dev libwayland-dev wayland-protocols
}

# The packages the plain Linux build and its tests need (dpkg-dev: the gtk
# preset builds with Debian's hardening flags, which dpkg-buildflags gives).
need_core_packages() {
  need_packages g++ cmake ninja-build libgtest-dev libgmock-dev dpkg-dev
}

# Configures and builds a preset; the build tree lands in build/<preset>.
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" -S "$LODWEN_ROOT" "$@" >/dev/null
  cmake --build --preset "$preset"
}
