#!/bin/sh
# Runs every fuzz target for SECONDS from its seeds and its saved inputs.
#   sh fuzz/run.sh FUZZ_BUILD_DIR BUILD_DIR SECONDS
# FUZZ_BUILD_DIR holds the libFuzzer targets, BUILD_DIR the plain programs
# that write the seeds. An input that fails a check is saved in
# tests/fuzz_regressions/TARGET/, where make test replays it; commit it
# with its fix. Fails when any target found one.
set -u

fuzz_dir=$1
build_dir=$2
seconds=$3
regressions=tests/fuzz_regressions
failed=""

# The longest input of each target: its check ignores longer ones (the
# conversion's three bytes of choices and a 64 KiB file, the encoders'
# header and 8192 samples).
max_len() {
  case $1 in
    conversion) echo 65539 ;;
    options) echo 1024 ;;
    encoders) echo 16500 ;;
    *) echo 4096 ;;
  esac
}

for target in conversion options encoders wav_header; do
  corpus=$fuzz_dir/corpus/$target
  mkdir -p "$corpus" "$regressions/$target"
  "$build_dir/fuzz_${target}_inputs" --seeds "$corpus" || exit 1
  echo "fuzzing $target for $seconds s"
  # Standard error carries the converters' messages for every input; the
  # fuzzer's own report and the sanitizers' stay visible.
  if ! "$fuzz_dir/${target}_fuzz" -max_total_time="$seconds" -max_len="$(max_len $target)" \
      -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
      -artifact_prefix="$regressions/$target/" "$corpus" "$regressions/$target"; then
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz findings for:$failed (saved in $regressions/)" >&2
  exit 1
fi
