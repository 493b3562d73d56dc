#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang) and runs each of them for
# the given number of seconds (default 60), starting from the committed seeds.
#   fuzz/run.sh 60                    every target for 60 s, one after the other
#   fuzz/run.sh 600 hms limit_rule    only these targets
#   VESK_FUZZ_PARALLEL=1 fuzz/run.sh 600   all targets at once, one core each
# What the fuzzer finds (and keeps) goes to build-fuzz/corpus/<target>; a
# finding is written as build-fuzz/findings/<target>-crash-... and stops its
# target with a non-zero status, which this script passes on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(list_reader layout_reader limit_rule hms zone_config whole_query
                                    csv_star position_text target_list cone_request
                                    fits_table table_text)
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVESK_FUZZ=ON -DVESK_TESTS=OFF \
  -DVESK_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
mkdir -p "$build/findings"

run_one() {
  local target=$1
  # A FITS file is two blocks of 2880 bytes at least.
  local maxLength=4096
  [ "$target" = fits_table ] && maxLength=16384
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$maxLength" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "fuzz/corpus/$target"
}

status=0
if [ "${VESK_FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run_one "$target" >"$build/fuzz-$target.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "${targets[$i]}: no finding ($(grep -h 'stat::number_of_executed_units' \
        "$build/fuzz-${targets[$i]}.log" | tail -1))"
    else
      echo "${targets[$i]}: FINDING, see $build/fuzz-${targets[$i]}.log"
      status=1
    fi
  done
else
  for target in "${targets[@]}"; do
    run_one "$target" || status=1
  done
fi
exit $status
