#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS, one after another (or TARGET ...
# only). The targets are the fuzz/fuzz_*.cpp files. Each run starts from the kept corpus
# fuzz/corpus/TARGET and the seeds of the test-only builders; what it finds grows in
# build-fuzz/corpus/TARGET, crashes land in build-fuzz/findings/TARGET. Prints executions, coverage
# and findings per target, and exits non-zero if any target found a crash.
#   fuzz/run.sh SECONDS [TARGET ...]
#   fuzz/run.sh --keep SECONDS [TARGET ...]   also merges what was found into fuzz/corpus/TARGET,
#                                              keeping only the inputs that add coverage
set -uo pipefail
cd "$(dirname "$0")/.."
keep=0
if [ "${1:-}" = --keep ]; then
  keep=1
  shift
fi
seconds=${1:?usage: fuzz/run.sh [--keep] SECONDS [TARGET ...]}
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DGENESIS_FUZZ=ON -DGENESIS_TESTS=OFF -DGENESIS_PROGRAMS=OFF >/dev/null || exit 1
cmake --build "$build" -j2 >/dev/null || exit 1
"$build/fuzz/make_fuzz_seeds" "$build/corpus" || exit 1

failed=0
for target in "${targets[@]}"; do
  kept=fuzz/corpus/$target
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$kept"
  log="$build/findings/$target.log"
  "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$kept" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]*' | tail -1)
  crashes=$(find "$build/findings/$target" -type f | wc -l)
  printf '%-24s %s executions, %s, %s findings\n' "$target" "${runs:-?}" "${cov:-cov: ?}" "$crashes"
  if [ $status -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    tail -n 30 "$log"
  elif [ $keep -eq 1 ]; then
    "$build/fuzz/$target" -merge=1 "$kept" "$build/corpus/$target" >>"$log" 2>&1 || failed=1
    printf '%-24s kept corpus: %s inputs, %s\n' "$target" "$(find "$kept" -type f | wc -l)" "$(du -sh "$kept" | cut -f1)"
  fi
done
exit $failed
