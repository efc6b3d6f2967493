#!/bin/sh
# Runs every benchmark of the build directory given (default build/).
set -eu
dir=${1:-build}
status=0
for bench in "$dir"/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || status=1
done
exit $status
