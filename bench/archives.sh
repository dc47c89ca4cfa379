#!/usr/bin/env bash
# Times 1 GiB of Lines text ("Hello World!") as each archive type, beside the plain text and our .zip
# of the same text, side by side in one run; prints each time, its ratio to the plain text's and to
# the .zip's, and the peak RSS. Goals: .tar within 3x the plain text; .gz and .tar.gz within 1.25x
# the .zip; .zst and .tar.zst no slower than the .zip; below 128 MiB of peak RSS for every type.
#   bench/archives.sh [build-dir]  (default: build/release; RUNS=3, BENCH_DIR=a scratch folder,
#   SIZE=1GiB)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
size=${SIZE:-1GiB}
out="$work/out"
clear_output() { rm -rf "$out"; }
one() { measure "'$cli' -f '$out' -s $size --line 'Hello World!' $1"; }

read -r plain_t _ plain_m <<<"$(one a.txt)"
read -r zip_t _ zip_m <<<"$(one a.zip)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }
printf '%-22s %8s %9s %9s %12s\n' "$size of lines" seconds "x plain" "x .zip" "peak RSS"
printf '%-22s %8s %9s %9s %8d KiB\n' "plain text" "$plain_t" "1.00" "$(ratio "$plain_t" "$zip_t")" "$plain_m"
printf '%-22s %8s %9s %9s %8d KiB\n' ".zip" "$zip_t" "$(ratio "$zip_t" "$plain_t")" "1.00" "$zip_m"
for type in tar tar.gz tar.bz2 tar.xz tar.zst gz bz2 xz zst 7z; do
  read -r t _ m <<<"$(one "a.$type")"
  printf '%-22s %8s %9s %9s %8d KiB\n' ".$type" "$t" "$(ratio "$t" "$plain_t")" "$(ratio "$t" "$zip_t")" "$m"
done
