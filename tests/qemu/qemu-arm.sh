#!/bin/sh
# Runs a 32-bit ARM program under qemu-user as the CPU that QEMU_CPU names,
# a Cortex-A7 when it names none, with that CPU's /proc/cpuinfo. qemu-user
# shows its guest the host's /proc/cpuinfo, where libopus looks for "neon"
# and never finds it; the directory named after the CPU beside this script
# is the guest's prefix (-L), and its proc/cpuinfo lists the features that
# qemu's AT_HWCAP gives that CPU. qemu looks an absolute path up in the
# prefix first and falls back to the host's, so the prefix holds that file
# alone and the libraries still come from the host's multiarch directories.
#   qemu-arm.sh [QEMU_OPTION...] PROGRAM [ARGUMENT...]
set -eu
cpu=${QEMU_CPU:-cortex-a7}
prefix=$(cd "$(dirname "$0")" && pwd)/$cpu
if [ ! -f "$prefix/proc/cpuinfo" ]; then
  echo "qemu-arm.sh: no /proc/cpuinfo for the CPU '$cpu' (in $prefix)" >&2
  exit 2
fi
exec qemu-arm-static -cpu "$cpu" -L "$prefix" "$@"
