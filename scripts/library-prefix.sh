#!/bin/sh
# Copies the static archive IN to OUT with every global symbol that IN
# defines renamed PREFIX<name>, and each reference to one of them with it,
# so that a second build of a library links beside the first. The symbols
# it takes from elsewhere (the C library's) keep their names, which
# objcopy --prefix-symbols would rename too. Usage:
#   library-prefix.sh NM OBJCOPY PREFIX IN OUT
set -eu

nm=$1
objcopy=$2
prefix=$3
in=$4
out=$5

list=$out.symbols
"$nm" --defined-only --extern-only --format=posix "$in" |
  awk -v prefix="$prefix" 'NF >= 2 && $1 !~ /:$/ { print $1, prefix $1 }' |
  sort -u >"$list"
if [ ! -s "$list" ]; then
  echo "library-prefix: $in defines no global symbol" >&2
  exit 1
fi
"$objcopy" --redefine-syms="$list" "$in" "$out.new"
mv "$out.new" "$out"
