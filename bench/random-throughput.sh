#!/usr/bin/env bash
# Times padwright-cli writing random text (compressibility 0 and 50) against the plain Char fill, side
# by side in one run, and prints wall and CPU seconds, the rate per CPU second and the ratio to Char.
#   bench/random-throughput.sh [build-dir]    (default: build/release; RUNS=3, SIZE=1073741824,
#                                              BENCH_DIR=a scratch folder, best put on a RAM disk)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
size=${SIZE:-1073741824}
clear_output() { rm -f "$work/out.txt"; }
best_by=cpu

printf '%-26s %8s %8s %12s %8s\n' content wall cpu "MB/cpu-s" "x Char"
char_cpu=""
for row in "Char A"$'\t'"--char A" "random, compressibility 0"$'\t'"--random --seed 1" \
           "random, compressibility 50"$'\t'"--random --seed 1 --compressibility 50"; do
  IFS=$'\t' read -r name opts <<<"$row"
  read -r wall cpu _ <<<"$(measure "'$cli' --folder '$work' --size $size $opts out.txt")"
  [ -n "$char_cpu" ] || char_cpu=$cpu
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v s="$size" -v base="$char_cpu" \
    'BEGIN{printf "%-26s %8s %8.2f %12.0f %8.2f\n", n, w, c, (c > 0 ? s / c / 1e6 : 0), (base > 0 ? c / base : 0)}'
done
