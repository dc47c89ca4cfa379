#!/usr/bin/env bash
# Times 256 MiB of Lines text ("Hello World!") written as each text document, side by side with the
# same text as plain text in the same run, and prints times, the ratio to the plain text and peak
# memory (RSS).
#   bench/text-types.sh [build-dir]   (default: build/release; RUNS=3, SIZE=268435456, BENCH_DIR=scratch,
#                                      TYPES="xml html md yaml svg eml", MODES="lines")
# "padwright-cli" rows write the document straight from the filler, as a run does; "conversion"
# rows time bench-convert turning a plain file of the text into the document (the converter alone,
# reading every line from the file). MODES="lines char random" adds a Char run and random text of
# 80-character lines. Each row is the run with the least wall time; the goal is within 4x the plain
# text's time, below 64 MiB of peak memory.
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
size=${SIZE:-268435456}
types=${TYPES:-xml html md yaml svg eml}
modes=${MODES:-lines}
cli="$build/bin/padwright-cli"
conv="$build/bin/bench-convert"
[ -x "$cli" ] && [ -x "$conv" ] || { echo "build first: cmake --build $build --target padwright-cli bench-convert"; exit 1; }
need_time
mkdir -p "$work/out"
clear_output() { rm -rf "$work/out"/*; }

row() { printf '%-7s %-34s %7s %7s %7s %10d KiB\n' "$@"; }
times() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2fx", (b > 0 ? a / b : 0)}'; }

printf 'size %d bytes, best of %d runs, load average %s\n' "$size" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %-34s %7s %7s %7s %14s\n' mode tool wall cpu "x text" "peak RSS"
for mode in $modes; do
  case $mode in
    char) fill=(--char A) ;;
    lines) fill=(--line 'Hello World!') ;;
    random) fill=(--random --seed 1) ;;
  esac
  args="--folder '$work/out' --size $size ${fill[*]@Q}"
  read -r t_w t_c t_m <<<"$(measure "'$cli' $args plain.txt")"
  row "$mode" "padwright-cli plain.txt" "$t_w" "$t_c" "1.00x" "$t_m"
  plain="$work/plain-$mode.txt"
  "$cli" --folder "$work" --size "$size" "${fill[@]}" "plain-$mode.txt" >/dev/null 2>&1
  for ext in $types; do
    read -r p_w p_c p_m <<<"$(measure "'$cli' $args out.$ext")"
    row "$mode" "padwright-cli out.$ext" "$p_w" "$p_c" "$(times "$p_w" "$t_w")" "$p_m"
    read -r v_w v_c v_m <<<"$(measure "'$conv' '$work/out/x.$ext'" "cp '$plain' '$work/out/x.$ext'")"
    row "$mode" "conversion of the plain text" "$v_w" "$v_c" "$(times "$v_w" "$t_w")" "$v_m"
  done
  rm -f "$plain"
done
