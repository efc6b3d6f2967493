#!/bin/sh
# Installs a voxlathe .deb on a clean Debian minbase system, as a device
# integrator would, and tries it there: voxlathe -h, a WAV and an MP3
# converted to every type, then removal and purge, after which nothing of
# the package may be left. Prints apt's count of newly installed packages
# and the disk space it says they take. Usage:
#   test-package.sh DEB WAV MP3 [CACHE_DIR [KEYRING]]
# The root is made by debootstrap from the host's own Debian archive, for the
# host's release and architecture, once per machine: a pristine copy is kept
# in CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/voxlathe) and every run
# works on a fresh copy of it. Its packages are run as root, so debootstrap
# takes them only from an archive whose Release file verifies with KEYRING
# (default Debian's archive keyring), and fails otherwise. Needs root.
set -eu

deb=$1
wav=$2
mp3=$3
cache=${4:-${XDG_CACHE_HOME:-$HOME/.cache}/voxlathe}
keyring=${5:-/usr/share/keyrings/debian-archive-keyring.gpg}
say() { echo "test-package: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot need root"
for f in "$deb" "$wav" "$mp3"; do [ -f "$f" ] || fail "no file $f"; done
[ -f "$keyring" ] || fail "no keyring $keyring (make test-package installs debian-archive-keyring)"

arch=$(dpkg --print-architecture)
. /etc/os-release
suite=$VERSION_CODENAME
# The host's archive for its release, as its apt configuration names it.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
  awk -v suite="$suite" '$2 == suite { print $1; exit }')
[ -n "$mirror" ] || fail "no $suite archive among the host's apt sources"

pristine=$cache/minbase-$suite-$arch
# The ready marker says with which keyring the root's packages were
# verified. A root whose marker says otherwise, or nothing, as a root made
# without a check does, is made again.
ready=$(printf '%s\n' "verified by debootstrap --force-check-gpg --keyring=$keyring" \
  "keyring sha256 $(sha256sum <"$keyring" | cut -d ' ' -f 1)")
if [ "$(cat "$pristine/.voxlathe-ready" 2>/dev/null)" != "$ready" ]; then
  [ -e "$pristine/.voxlathe-ready" ] && say "the root in $pristine was not verified with $keyring"
  say "bootstrapping a $suite minbase root for $arch from $mirror into $pristine"
  mkdir -p "$cache"
  rm -rf "$pristine"
  debootstrap --variant=minbase --arch="$arch" --keyring="$keyring" --force-check-gpg \
    "$suite" "$pristine" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; fail "debootstrap (log: $cache/debootstrap.log)"; }
  # The host's entries whose signing keys the root has too.
  rm -f "$pristine/etc/apt/sources.list"
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && grep '^[[:space:]]*deb[[:space:]]' "$list" | grep -v 'signed-by=' || true
  done >"$pristine/etc/apt/sources.list"
  for parts in /etc/apt/sources.list.d/*.sources; do
    [ -f "$parts" ] || continue
    awk -v root="$pristine" 'BEGIN { RS = ""; ORS = "\n\n" }
      {
        keep = 1
        n = split($0, line, "\n")
        for (i = 1; i <= n; i++)
          if (line[i] ~ /^Signed-By:/) {
            key = line[i]; sub(/^Signed-By:[[:space:]]*/, "", key)
            if (system("test -f \"" root key "\"") != 0) keep = 0
          }
        if (keep) print
      }' "$parts" >"$pristine/etc/apt/sources.list.d/$(basename "$parts")"
  done
  chroot "$pristine" apt-get -q update >"$cache/apt-update.log" 2>&1 ||
    { tail -n 20 "$cache/apt-update.log" >&2; fail "apt-get update in the root (log: $cache/apt-update.log)"; }
  printf '%s\n' "$ready" >"$pristine/.voxlathe-ready"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/voxlathe-minbase.XXXXXX")
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  # Never a recursive removal through a mounted /proc (mountpoint, as
  # /proc/mounts writes a blank in TMPDIR as \040).
  if mountpoint -q "$root/proc"; then
    say "left $root: its /proc is still mounted"
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT
trap "exit 1" HUP INT PIPE TERM
cp -a "$pristine/." "$root/"
mount -t proc proc "$root/proc" 2>/dev/null || true
mkdir -p "$root/tmp/try"
cp "$deb" "$root/tmp/try/voxlathe.deb"
cp "$wav" "$root/tmp/try/in.wav"
cp "$mp3" "$root/tmp/try/in.mp3"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }

before=$(in_root dpkg-query -W)
log=$root/tmp/try/install.log
# The lists are the pristine root's; when the archive has moved on since,
# they are brought up to date.
if ! in_root apt-get -y install /tmp/try/voxlathe.deb >"$log" 2>&1; then
  in_root apt-get -q update >/dev/null 2>&1 || true
  in_root apt-get -y install /tmp/try/voxlathe.deb >"$log" 2>&1 || { cat "$log" >&2; fail "install"; }
fi
count=$(sed -n 's/.* \([0-9][0-9]*\) newly installed.*/\1/p' "$log")
size=$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used\.$/\1/p' "$log")
echo "apt-get install ./$(basename "$deb"): $count newly installed, voxlathe included;" \
  "after this operation: $size"
sed -n '/The following NEW packages will be installed:/,/newly installed/p' "$log"

in_root voxlathe -h >/dev/null 2>&1 || fail "voxlathe -h ended with status $?"
for input in in.wav in.mp3; do
  for type in 0 1 2 3 4 5 6 7 8 9 10 11; do
    out=/tmp/try/$input.$type
    said=$(in_root voxlathe -i "/tmp/try/$input" -o "$out" --type "$type" 2>&1) ||
      fail "$input to type $type ended with status $?: $said"
    # The result line is the last; a WAV's header line comes before it.
    case $(printf '%s\n' "$said" | tail -n 1) in
      "vox_lathe: /tmp/try/$input decoded to $out (size: "*")") ;;
      *) fail "$input to type $type said: $said" ;;
    esac
    [ -s "$root$out" ] || fail "$input to type $type wrote nothing"
  done
done
echo "voxlathe -h and a WAV and an MP3 to each of the 12 types: as expected"

files=$(in_root dpkg-query -L voxlathe)
in_root apt-get -y remove voxlathe >/dev/null 2>&1 || fail "remove"
# apt knows a local package only while it is installed: dpkg purges.
in_root dpkg --purge voxlathe >/dev/null 2>&1 || fail "purge"
in_root dpkg-query -W voxlathe >/dev/null 2>&1 && fail "dpkg still knows voxlathe after the purge"
in_root apt-get -y autoremove --purge >/dev/null 2>&1 || fail "autoremove"
[ "$(in_root dpkg-query -W)" = "$before" ] ||
  fail "the root's packages differ from before the install after autoremove"
left=""
for f in $files; do
  # Directories that other packages own stay; the package's own go.
  case $f in
    /usr/lib/voxlathe | /usr/share/doc/voxlathe | /usr/share/doc/voxlathe/*) ;;
    *) [ -d "$root$f" ] && continue ;;
  esac
  [ -e "$root$f" ] || [ -L "$root$f" ] && left="$left $f"
done
[ -z "$left" ] || fail "left after the purge:$left"
echo "removed and purged, its dependencies autoremoved: nothing of the package is left"
