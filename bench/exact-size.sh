#!/usr/bin/env bash
# Times exact-size documents of 1 GiB (.docx, .pdf, .zip) against the plain text of 1 GiB, side by
# side in one run; prints each time, its ratio to the plain text's and the peak RSS.
#   bench/exact-size.sh [build-dir]  (default: build/release; RUNS=3, BENCH_DIR=a scratch folder,
#   SIZE=1GiB)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
size=${SIZE:-1GiB}
out="$work/out"
clear_output() { rm -rf "$out"; }

read -r plain_t _ plain_m <<<"$(measure "'$cli' -f '$out' -s $size plain.txt")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }
printf '%-34s %8s %8s %12s\n' "$size, one file" seconds ratio "peak RSS"
printf '%-34s %8s %8s %8d KiB\n' "plain text" "$plain_t" "1.00" "$plain_m"
for type in docx pdf zip; do
  read -r t _ m <<<"$(measure "'$cli' -f '$out' -s $size --exact-size exact.$type")"
  printf '%-34s %8s %8s %8d KiB\n' "--exact-size .$type" "$t" "$(ratio "$t" "$plain_t")" "$m"
done
