#!/bin/sh
# The benchmark table of whole conversions (bench/table) for the build
# directory given (default build/), printed as Markdown, with the
# instruction counts of the cross builds for armhf and arm64, which it makes
# (make build ARCH=...) where the cross tools are installed, beside Debian's
# own ffmpeg of those architectures (scripts/ffmpeg-sysroot.sh), counted by a
# qemu plug-in built here (bench/qemu/insn_count.c; without it, qemu's exec
# log counts voxlathe alone).
#   --markdown FILE  also write the table into FILE (with --instructions, in
#                    place of the instruction section FILE has)
#   --micro          run the google-benchmark programs (*_bench) instead
#   --instructions   the instruction counts alone (a few minutes)
set -eu
dir=build
markdown=""
micro=0
instructions=0
while [ $# -gt 0 ]; do
  case $1 in
    --markdown) markdown=$2; shift 2 ;;
    --micro) micro=1; shift ;;
    --instructions) instructions=1; shift ;;
    *) dir=$1; shift ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $micro -eq 1 ]; then
  status=0
  for bench in "$dir"/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" || status=1
  done
  exit $status
fi

# strace counts the system calls (without it the table goes on without
# them), GNU time the peak memory of the memory table's runs.
if [ $instructions -eq 0 ]; then
  sh "$(dirname "$0")/deps.sh" strace || echo "bench: no strace, system calls not counted" >&2
  sh "$(dirname "$0")/deps.sh" time || echo "bench: no GNU time, peak memory not counted" >&2
fi
commit=$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$(dirname "$0")" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  commit="$commit (modified)"
fi
set -- --commit "$commit"
[ -n "$markdown" ] && set -- "$@" --markdown "$markdown"
[ $instructions -eq 1 ] && set -- "$@" --only instructions
cross=""
for arch in armhf arm64; do
  log="$dir/bench-build-$arch.log"
  echo "bench: the $arch build, for its instruction counts (log: $log)" >&2
  if make -C "$root" build ARCH=$arch >"$log" 2>&1; then
    set -- "$@" --$arch "$root/build-$arch"
    cross="$cross $arch"
  else
    echo "bench: no $arch build, its instruction counts are left out" >&2
  fi
done

# The plug-in needs qemu-user's dynamic build and its API header.
plugin="$dir/qemu_insn_count.so"
if [ -n "$cross" ]; then
  log="$dir/bench-plugin.log"
  if sh "$root/scripts/deps.sh" qemu-user >"$log" 2>&1 &&
    header=$(sh "$root/scripts/qemu-plugin-header.sh" 2>>"$log") &&
    cc -std=c11 -O2 -Wall -Wextra -Werror -shared -fPIC -I"$header" \
      "$root/bench/qemu/insn_count.c" -o "$plugin" >>"$log" 2>&1; then
    set -- "$@" --qemu-plugin "$plugin"
  else
    echo "bench: no qemu plug-in (log: $log): exec logs count voxlathe alone" >&2
  fi
fi
for arch in $cross; do
  log="$dir/bench-ffmpeg-$arch.log"
  if sysroot=$(sh "$root/scripts/ffmpeg-sysroot.sh" "$arch" 2>"$log"); then
    set -- "$@" --ffmpeg-$arch "$sysroot"
  else
    echo "bench: no $arch ffmpeg (log: $log), left out" >&2
  fi
done
# qemu prefixes named after CPUs, with their /proc/cpuinfo, where the tree has them.
[ -d "$root/tests/qemu" ] && set -- "$@" --cpu-prefixes "$root/tests/qemu"
exec "$dir/bench_table" "$@"
