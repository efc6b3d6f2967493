#!/bin/sh
# Makes COPY a copy of the source tree SOURCE with the patches applied
# (patch -p1, in the order given), so that SOURCE stays as it is: the cache
# that other builds share, or a release unpacked. The copy is made again
# only when SOURCE's path or a patch's name or bytes change, every file then
# newer than the objects built from the last copy, so that make rebuilds
# them all (a file that a patch no longer changes is older than its object
# otherwise). Usage:
#   patch-source.sh SOURCE COPY [PATCH...]
set -eu

source=$1
copy=$2
shift 2

stamp=$copy.patches
wanted=$({
  printf '%s\n' "$source"
  for patch in "$@"; do
    printf '%s\n' "$patch"
    sha256sum <"$patch"
  done
})
if [ -d "$copy" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$wanted" ]; then
  exit 0
fi

rm -rf "$copy" "$stamp"
mkdir -p "$(dirname "$copy")"
cp -R "$source" "$copy"
for patch in "$@"; do
  patch -d "$copy" -p1 --batch --forward --no-backup-if-mismatch --quiet <"$patch" || {
    echo "patch-source: $patch does not apply to $source" >&2
    rm -rf "$copy"
    exit 1
  }
done
printf '%s\n' "$wanted" >"$stamp"
