#!/bin/sh
# The TCG plug-in API's header of the installed qemu-user, taken from
# Debian's qemu source package of the same version (no binary package ships
# it), cached outside the work tree. Prints the directory that holds
# qemu-plugin.h. Usage:
#   qemu-plugin-header.sh [CACHE_DIR]
# apt runs as in ffmpeg-source.sh: its deb-src lists in CACHE_DIR/apt, which
# that script sets up (make deps runs it); the machine's lists stay untouched.
set -eu

cache=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/voxlathe}
say() { echo "qemu-plugin-header: $*" >&2; }

wanted=$(dpkg-query -W -f='${source:Version}' qemu-user 2>/dev/null || true)
if [ -z "$wanted" ]; then
  say "qemu-user is not installed"
  exit 1
fi
# No epoch colon in the path.
slot=$cache/qemu-plugin/$(echo "$wanted" | tr : _)
if [ -f "$slot/qemu-plugin.h" ]; then
  echo "$slot"
  exit 0
fi

aptdir=$cache/apt
if [ ! -d "$aptdir/lists" ]; then
  say "no source package lists in $aptdir (make deps makes them)"
  exit 1
fi
. "$(dirname "$0")/apt-private.sh"

work=$cache/qemu-plugin/download
rm -rf "$work"
mkdir -p "$work"
if ! (cd "$work" && apt_private apt-get source --download-only "qemu=$wanted" >&2); then
  say "updating the source package lists in $aptdir"
  apt_private apt-get update >&2
  (cd "$work" && apt_private apt-get source --download-only "qemu=$wanted" >&2)
fi

# The header alone, out of the upstream tarball; apt has checked its hash.
orig=$(ls "$work"/qemu_*.orig.tar.*)
mkdir -p "$slot"
tar -xf "$orig" -C "$work" --wildcards '*/include/qemu/qemu-plugin.h'
find "$work" -path '*/include/qemu/qemu-plugin.h' -exec cp {} "$slot/qemu-plugin.h" \;
rm -rf "$work"
[ -f "$slot/qemu-plugin.h" ] || { say "no qemu-plugin.h in $orig"; exit 1; }
echo "$slot"
