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

# The targets and their settings, a row each (fuzz/targets.txt).
targets_file=$(dirname "$0")/targets.txt
targets=$(awk '/^[a-z]/ { print $1 }' "$targets_file")
# setting TARGET COLUMN: the target's value in that column of its row.
setting() {
  awk -v target="$1" -v column="$2" '$1 == target { print $column }' "$targets_file"
}
max_len() { setting "$1" 2; }
ci_runs() { setting "$1" 3; }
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

# ci_batch TARGET...: the targets side by side, then their reports.
ci_batch() {
  for name in "$@"; do ci_target "$name" "$work/$name" & done
  wait
  for name in "$@"; do ci_report "$name" "$work/$name"; done
}

if [ "$mode" = ci ]; then
  work=$fuzz_dir/ci
  rm -rf "$work"
  for target in $targets; do seeds "$target" "$work/$target/corpus"; done
  # Two at a time, in the list's order.
  held=""
  for target in $targets; do
    if [ -z "$held" ]; then
      held=$target
    else
      ci_batch "$held" "$target"
      held=""
    fi
  done
  if [ -n "$held" ]; then ci_batch "$held"; fi
else
  for target in $targets; do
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
