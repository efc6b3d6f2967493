#!/bin/sh
# Installs what a cross build for one Debian architecture needs: the cross
# compiler, qemu-user-static to run the target's programs, and the target's
# -dev packages named after the architecture. Usage:
#   deps-cross.sh ARCH DEV_PACKAGE...
# Does nothing when everything is installed. As root it adds the architecture
# to dpkg and runs apt-get itself; otherwise it prints the commands to run.
set -eu

arch=$1
shift
case $arch in
  armhf) triplet=arm-linux-gnueabihf ;;
  arm64) triplet=aarch64-linux-gnu ;;
  *) echo "deps-cross: unknown architecture '$arch' (armhf or arm64)" >&2; exit 2 ;;
esac

wanted="gcc-$triplet g++-$triplet qemu-user-static"
for pkg in "$@"; do wanted="$wanted $pkg:$arch"; done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

has_arch=no
if dpkg --print-foreign-architectures | grep -qx "$arch"; then has_arch=yes; fi
missing=""
for pkg in $wanted; do
  installed "$pkg" || missing="$missing $pkg"
done
[ "$has_arch" = yes ] && [ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "a build for $arch needs these Debian packages:$missing" >&2
  echo "install them with:" >&2
  [ "$has_arch" = yes ] || echo "  sudo dpkg --add-architecture $arch" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Another apt run may hold the lock for a while; wait for it rather than fail.
apt="apt-get -y -o DPkg::Lock::Timeout=600"
[ "$has_arch" = yes ] || dpkg --add-architecture "$arch"
# The package lists know the architecture's packages only after an update.
if [ "$has_arch" = no ] || ! $apt install --no-install-recommends $missing </dev/null; then
  $apt update </dev/null
  $apt install --no-install-recommends $missing </dev/null
fi
