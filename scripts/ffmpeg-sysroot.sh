#!/bin/sh
# Debian's own ffmpeg for a foreign architecture, with the libraries it
# loads, unpacked into a root of its own that qemu-user takes as its prefix:
#   qemu-arm-static -L ROOT ROOT/usr/bin/ffmpeg ...
# Usage: ffmpeg-sysroot.sh ARCH [DIR]   (ARCH armhf or arm64)
# DIR defaults to ${XDG_CACHE_HOME:-~/.cache}/voxlathe/ffmpeg-sysroot-ARCH; a root made once is
# kept (its file .ready says so) and the script then only prints its path.
# The closure is what apt would install for ffmpeg:ARCH on an empty system,
# recommendations left out, less the host architecture's packages, which a
# foreign program never loads. Nothing is installed: the packages are
# fetched with apt-get download and unpacked with dpkg -x. Needs the
# architecture known to dpkg and its package lists (scripts/deps-cross.sh).
set -eu

arch=${1:?usage: ffmpeg-sysroot.sh ARCH [DIR]}
case $arch in
  armhf) triplet=arm-linux-gnueabihf ;;
  arm64) triplet=aarch64-linux-gnu ;;
  *) echo "ffmpeg-sysroot: unknown architecture '$arch' (armhf or arm64)" >&2; exit 2 ;;
esac
root=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/voxlathe/ffmpeg-sysroot-$arch}
if [ -f "$root/.ready" ]; then
  echo "$root"
  exit 0
fi
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "ffmpeg-sysroot: dpkg does not know $arch; run make deps-cross ARCH=$arch first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache/archives/partial" "$work/debs"
: >"$work/status"

# apt's own resolution against an empty dpkg status: "Inst NAME (VERSION
# ... [ARCH])" for every package of the closure.
apt-get -s -q \
  -o Dir::State::status="$work/status" \
  -o Dir::State::extended_states="$work/extended_states" \
  -o Dir::Cache="$work/cache" \
  -o APT::Install-Recommends=0 \
  install "ffmpeg:$arch" >"$work/plan" </dev/null
host=$(dpkg --print-architecture)
awk -v host="[$host])" '$1 == "Inst" && $NF != host { sub(/^\(/, "", $3); print $2 "=" $3 }' \
  "$work/plan" >"$work/packages"
if ! grep -q "^ffmpeg:$arch=" "$work/packages"; then
  echo "ffmpeg-sysroot: apt offers no ffmpeg:$arch (apt-get update?)" >&2
  exit 1
fi
echo "ffmpeg-sysroot: fetching $(wc -l <"$work/packages") packages for $arch" >&2
(cd "$work/debs" && xargs apt-get download -q -o APT::Sandbox::User="$(id -un)" \
  <"$work/packages" >/dev/null)

rm -rf "$root"
mkdir -p "$root"
for deb in "$work/debs"/*.deb; do dpkg -x "$deb" "$root"; done

# BLAS and LAPACK reach their usual names through update-alternatives, which
# only an installation runs: the same links, relative.
for dir in "$root/usr/lib/$triplet"/blas "$root/usr/lib/$triplet"/lapack; do
  [ -d "$dir" ] || continue
  for lib in "$dir"/lib*.so.*; do
    [ -e "$lib" ] || continue
    ln -sf "$(basename "$dir")/$(basename "$lib")" "$root/usr/lib/$triplet/$(basename "$lib")"
  done
done

if [ ! -x "$root/usr/bin/ffmpeg" ]; then
  echo "ffmpeg-sysroot: no usr/bin/ffmpeg in $root" >&2
  exit 1
fi
cp "$work/packages" "$root/.packages"
touch "$root/.ready"
echo "$root"
