#!/bin/sh
# Fetches Debian's source package SOURCE, the version that the installed
# binary package PACKAGE (the host's architecture) was built from, and
# unpacks it into a cache outside the work tree, so that later builds need
# no network. Prints the unpacked tree's path on standard output. The
# upstream release tarball, which Debian's .orig.tar.* is, is kept beside
# the tree with its sha256 from the .dsc (NAME.sha256), for a build from the
# release as an integrator makes it; with --tarball its path is printed
# instead of the tree's. Usage:
#   debian-source.sh [--tarball] SOURCE PACKAGE [CACHE_DIR]
# e.g. debian-source.sh ffmpeg libavcodec-dev, debian-source.sh opus libopus-dev.
# The default cache is ${XDG_CACHE_HOME:-~/.cache}/voxlathe.
#
# apt runs with a configuration of its own: a deb-src entry for each of the
# host's deb entries, its own package lists and archive cache. The machine's
# sources lists and package lists stay untouched; apt checks the archive's
# signatures as for any download.
set -eu

print=tree
if [ "${1:-}" = --tarball ]; then
  print=tarball
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: debian-source.sh [--tarball] SOURCE PACKAGE [CACHE_DIR]" >&2
  exit 2
fi
source=$1
package=$2
cache=${3:-${XDG_CACHE_HOME:-$HOME/.cache}/voxlathe}
say() { echo "debian-source: $*" >&2; }

wanted=$(dpkg-query -W -f='${source:Version}' "$package:$(dpkg --print-architecture)" \
  2>/dev/null || true)
if [ -z "$wanted" ]; then
  say "$package is not installed (make deps installs it)"
  exit 1
fi

# Already unpacked: no network, no apt.
# No epoch colon in the path: make takes a colon for a separator.
slot=$cache/$source/$(echo "$wanted" | tr : _)
tree=$slot/$source
# What the caller asked for: the tree, or the release tarball beside it.
answer() {
  if [ "$print" = tarball ]; then
    sum=$(ls "$slot"/"$source"_*.orig.tar.*.sha256)
    echo "${sum%.sha256}"
  else
    echo "$tree"
  fi
}
if [ -f "$tree/.voxlathe-unpacked" ] && ls "$slot"/"$source"_*.orig.tar.*.sha256 >/dev/null 2>&1; then
  answer
  exit 0
fi

aptdir=$cache/apt
mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/archives/partial"
: >"$aptdir/sources.list"

# The host's entries, one-line and deb822 alike, as deb-src entries.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list"
done >"$aptdir/sources.list.d/host.list"
for parts in /etc/apt/sources.list.d/*.sources; do
  [ -f "$parts" ] || continue
  # A stanza whose Types name deb gets deb-src instead; others are dropped.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       {
         keep = 0; out = ""
         n = split($0, line, "\n")
         for (i = 1; i <= n; i++) {
           if (line[i] ~ /^Types:/) {
             if (line[i] ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1
             line[i] = "Types: deb-src"
           }
           out = out line[i] "\n"
         }
         if (keep) printf "%s\n", out
       }' "$parts" >"$aptdir/sources.list.d/$(basename "$parts")"
done

. "$(dirname "$0")/apt-private.sh"

say "updating the source package lists in $aptdir"
apt_private apt-get update >&2

work=$cache/$source/download
rm -rf "$work"
mkdir -p "$work"
version=$wanted
if ! (cd "$work" && apt_private apt-get source --download-only "$source=$wanted" >&2); then
  # The archive has moved on: its newest for the host's suites.
  version=$(apt_private apt-cache showsrc "$source" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -V | tail -n 1)
  [ -n "$version" ] || { say "no $source source package in the host's archives"; exit 1; }
  say "the archive no longer has $source $wanted; using its newest, $version"
  (cd "$work" && apt_private apt-get source --download-only "$source=$version" >&2)
fi

dsc=$(ls "$work"/"$source"_*.dsc)
rm -rf "$slot"
mkdir -p "$slot"
# apt has checked the archive's signature and the files' hashes.
dpkg-source --no-check -x "$dsc" "$tree" >&2
for orig in "$work"/"$source"_*.orig.tar.*; do
  case $orig in *.asc) continue ;; esac
  name=$(basename "$orig")
  mv "$orig" "$slot/$name"
  # The .dsc's Checksums-Sha256 line for the tarball.
  awk -v name="$name" '/^Checksums-Sha256:/ { in_sums = 1; next }
    /^[^ ]/ { in_sums = 0 }
    in_sums && $3 == name { print $1 }' "$dsc" >"$slot/$name.sha256"
done
rm -rf "$work"
echo "$version" >"$tree/.voxlathe-unpacked"
say "$source $version unpacked in $tree"
answer
