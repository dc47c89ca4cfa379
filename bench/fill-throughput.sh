#!/usr/bin/env bash
# Times padwright-cli writing large plain files against the tools a user would otherwise reach for,
# side by side in one run, and prints the time ratios and peak memory (RSS).
#   bench/fill-throughput.sh [build-dir]      (default: build/release; RUNS=3, BENCH_DIR=a scratch folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-3}
work=${BENCH_DIR:-$(mktemp -d)}
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
cc -O2 -o "$work/cfill" bench/cfill.c

# best wall time and its peak RSS over $runs runs: "seconds kib"
measure() {
  local best="" rss=""
  for _ in $(seq "$runs"); do
    rm -f "$work/out.txt"
    sync
    /usr/bin/time -o "$work/time.txt" -f "%e %M" bash -c "$1" >/dev/null 2>&1
    local line t m
    line=$(tail -n 1 "$work/time.txt")
    t=${line% *}
    m=${line#* }
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$t; rss=$m; fi
  done
  rm -f "$work/out.txt"
  echo "$best $rss"
}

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
    read -r c_t c_m <<<"$(measure "$c_cmd")"
    read -r p_t p_m <<<"$(measure "$p_cmd")"
    read -r u_t u_m <<<"$(measure "$u_cmd")"
    for row in "C buffer loop"$'\t'"$c_t"$'\t'"$c_m" "padwright-cli"$'\t'"$p_t"$'\t'"$p_m" "$u_name"$'\t'"$u_t"$'\t'"$u_m"; do
      IFS=$'\t' read -r name t m <<<"$row"
      ratio=$(awk -v t="$t" -v c="$c_t" 'BEGIN{printf "%.2f", (c > 0 ? t / c : 0)}')
      printf '%-6s %-6s %-34s %8s %8s %7d KiB\n' "$mode" "$label" "$name" "$t" "$ratio" "$m"
    done
  done
done
[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"
