#!/bin/sh
# Runs every fuzz target from its seeds and its saved inputs.
#   sh fuzz/run.sh FUZZ_BUILD_DIR BUILD_DIR SECONDS
#   sh fuzz/run.sh FUZZ_BUILD_DIR BUILD_DIR ci
# FUZZ_BUILD_DIR holds the libFuzzer targets, BUILD_DIR the plain programs
# that write the seeds. With SECONDS each target runs that long over a
# corpus kept in FUZZ_BUILD_DIR. With ci each target runs a fixed number of
# inputs from a fixed seed over a fresh copy of its seeds, two targets at a
# time: the same inputs on every run, about a minute each on two cores; a
# line per target gives its time and executions. An input that fails a
# check is saved in tests/fuzz_regressions/TARGET/, where make test replays
# it; commit it with its fix. Fails when any target found one.
set -u

fuzz_dir=$1
build_dir=$2
mode=$3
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

# Inputs each target runs in ci mode: about a minute at its rate on one core.
ci_runs() {
  case $1 in
    conversion) echo 10000 ;;
    options) echo 4000000 ;;
    encoders) echo 13000 ;;
    *) echo 300000 ;;
  esac
}
CI_SEED=18

# fuzz TARGET CORPUS LIMIT...: one libFuzzer run. Standard error carries the
# converters' messages for every input; the fuzzer's own report and the
# sanitizers' stay visible.
fuzz() {
  target=$1
  corpus=$2
  shift 2
  mkdir -p "$regressions/$target"
  "$fuzz_dir/${target}_fuzz" "$@" -max_len="$(max_len "$target")" -timeout=10 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$regressions/$target/" \
    "$corpus" "$regressions/$target"
}

seeds() {
  mkdir -p "$2"
  "$build_dir/fuzz_${1}_inputs" --seeds "$2" >/dev/null || exit 1
}

# ci_target TARGET DIR: the run's log, and a status file when it failed.
ci_target() {
  start=$(date +%s)
  if ! fuzz "$1" "$2/corpus" -seed="$CI_SEED" -runs="$(ci_runs "$1")" >"$2/log" 2>&1; then
    echo "$1" >"$2/failed"
  fi
  echo $(($(date +%s) - start)) >"$2/seconds"
}

ci_report() {
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$2/log")
  echo "fuzz $1: ${execs:-0} executions in $(cat "$2/seconds") s"
  if [ -f "$2/failed" ]; then
    cat "$2/log"
    failed="$failed $1"
  fi
}

if [ "$mode" = ci ]; then
  work=$fuzz_dir/ci
  rm -rf "$work"
  for target in conversion options encoders wav_header; do seeds "$target" "$work/$target/corpus"; done
  for pair in "conversion options" "encoders wav_header"; do
    for target in $pair; do ci_target "$target" "$work/$target" & done
    wait
    for target in $pair; do ci_report "$target" "$work/$target"; done
  done
else
  for target in conversion options encoders wav_header; do
    corpus=$fuzz_dir/corpus/$target
    seeds "$target" "$corpus"
    echo "fuzzing $target for $mode s"
    fuzz "$target" "$corpus" -max_total_time="$mode" || failed="$failed $target"
  done
fi

if [ -n "$failed" ]; then
  echo "fuzz findings for:$failed (saved in $regressions/)" >&2
  exit 1
fi
