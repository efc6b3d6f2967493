#!/bin/sh
# The benchmark table of whole conversions (bench/table) for the build
# directory given (default build/), printed as Markdown.
#   --markdown FILE  also write the table into FILE
#   --micro          run the google-benchmark programs (*_bench) instead
set -eu
dir=build
markdown=""
micro=0
while [ $# -gt 0 ]; do
  case $1 in
    --markdown) markdown=$2; shift 2 ;;
    --micro) micro=1; shift ;;
    *) dir=$1; shift ;;
  esac
done

if [ $micro -eq 1 ]; then
  status=0
  for bench in "$dir"/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" || status=1
  done
  exit $status
fi

# strace counts the system calls; without it the table goes on without them.
sh "$(dirname "$0")/deps.sh" strace || echo "bench: no strace, system calls not counted" >&2
commit=$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$(dirname "$0")" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  commit="$commit (modified)"
fi
set -- --commit "$commit"
[ -n "$markdown" ] && set -- "$@" --markdown "$markdown"
exec "$dir/bench_table" "$@"
