#!/usr/bin/env bash
# Times padwright-cli writing large plain files against the tools a user would otherwise reach for,
# side by side in one run, and prints the time ratios and peak memory (RSS).
#   bench/fill-throughput.sh [build-dir]      (default: build/release; RUNS=3, BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
cc -O2 -o "$work/cfill" bench/cfill.c
clear_output() { rm -f "$work/out.txt"; }

printf '%-6s %-6s %-34s %8s %8s %10s\n' mode size tool seconds "x C" "peak RSS"
for size in 268435456 1073741824; do
  label=$([ $size -eq 268435456 ] && echo 256MiB || echo 1GiB)
  for mode in char lines; do
    if [ $mode = char ]; then
      c_cmd="'$work/cfill' '$work/out.txt' $size A"
      p_cmd="'$cli' --folder '$work' --size $size --char A out.txt"
      u_cmd="head -c $size /dev/zero | tr '\\\\0' A > '$work/out.txt'"
      u_name="head -c N /dev/zero | tr"
    else
      c_cmd="'$work/cfill' '$work/out.txt' $size \$'Hello World!\\r\\n'"
      p_cmd="'$cli' --folder '$work' --size $size --line 'Hello World!' out.txt"
      u_cmd="yes \$'Hello World!\\r' | head -c $size > '$work/out.txt'"
      u_name="yes | head -c N"
    fi
    read -r c_t _ c_m <<<"$(measure "$c_cmd")"
    read -r p_t _ p_m <<<"$(measure "$p_cmd")"
    read -r u_t _ u_m <<<"$(measure "$u_cmd")"
    for row in "C buffer loop"$'\t'"$c_t"$'\t'"$c_m" "padwright-cli"$'\t'"$p_t"$'\t'"$p_m" "$u_name"$'\t'"$u_t"$'\t'"$u_m"; do
      IFS=$'\t' read -r name t m <<<"$row"
      ratio=$(awk -v t="$t" -v c="$c_t" 'BEGIN{printf "%.2f", (c > 0 ? t / c : 0)}')
      printf '%-6s %-6s %-34s %8s %8s %7d KiB\n' "$mode" "$label" "$name" "$t" "$ratio" "$m"
    done
  done
done
