#!/usr/bin/env bash
# Times the ZIP, JSON and RTF conversions of 256 MiB of plain text, in Char and Lines mode, beside
# the tools a user would otherwise reach for, and prints times, ratios and peak memory (RSS).
#   bench/convert-throughput.sh [build-dir]   (default: build/release; RUNS=3, SIZE=268435456, BENCH_DIR=scratch)
# "conversion" rows time bench-convert, which converts an existing plain file in place (the
# converter alone); "padwright-cli" rows time writing the plain text and converting it.
# References: bench/cdeflate.c, which raw-deflates the plain text with zlib at level 6 (the limit
# for a ZIP entry), gzip -6, and Python's json.dump of the lines (run once: it is slow and large).
# Each row is the run with the least CPU time (user + system); ratios and MB/s use CPU time, which
# a busy machine disturbs less than wall time. Both are shown.
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
size=${SIZE:-268435456}
cli="$build/bin/padwright-cli"
conv="$build/bin/bench-convert"
[ -x "$cli" ] && [ -x "$conv" ] || { echo "build first: cmake --build $build --target padwright-cli bench-convert"; exit 1; }
need_time
cc -O2 -o "$work/cdeflate" bench/cdeflate.c -lz
mkdir -p "$work/out"
clear_output() { rm -rf "$work/out"/*; }
best_by=cpu

row() { printf '%-6s %-38s %6s %6s  %-22s %8d KiB\n' "$@"; }
mbps() { awk -v s="$size" -v t="$1" 'BEGIN{printf "%.0f MB/s of input", (t > 0 ? s / 1e6 / t : 0)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f x raw zlib", (b > 0 ? a / b : 0)}'; }

py_json='import json, sys
lines = open(sys.argv[1], encoding="cp1252", newline="").read().splitlines()
json.dump(lines, open(sys.argv[2], "w", encoding="cp1252"), ensure_ascii=False, indent=2)'

printf 'size %d bytes, least CPU time of %d runs, load average %s\n' "$size" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-38s %6s %6s  %-22s %12s\n' mode tool wall cpu "" "peak RSS"
for mode in char lines; do
  if [ $mode = char ]; then fill=(--char A); else fill=(--line 'Hello World!'); fi
  plain="$work/plain-$mode.txt"
  rm -f "$plain"
  "$cli" --folder "$work" --size "$size" "${fill[@]}" "plain-$mode.txt" >/dev/null 2>&1
  args="--folder '$work/out' --size $size ${fill[*]@Q}"

  read -r c_w c_t c_m <<<"$(measure "'$work/cdeflate' '$plain' '$work/out/x.deflate'")"
  for ext in zip json rtf; do
    read -r v_w v_t v_m <<<"$(measure "'$conv' '$work/out/x.$ext'" "cp '$plain' '$work/out/x.$ext'")"
    read -r p_w p_t p_m <<<"$(measure "'$cli' $args out.$ext")"
    if [ $ext = zip ]; then
      row $mode "ZIP conversion" "$v_w" "$v_t" "$(ratio "$v_t" "$c_t")" "$v_m"
      row $mode "padwright-cli out.zip (plain + ZIP)" "$p_w" "$p_t" "" "$p_m"
      row $mode "C raw deflate, zlib level 6" "$c_w" "$c_t" "$(ratio "$c_t" "$c_t")" "$c_m"
      read -r g_w g_t g_m <<<"$(measure "gzip -6 -c '$plain' > '$work/out/x.gz'")"
      row $mode "gzip -6" "$g_w" "$g_t" "$(ratio "$g_t" "$c_t")" "$g_m"
    elif [ $ext = json ]; then
      row $mode "JSON conversion" "$v_w" "$v_t" "$(mbps "$v_t")" "$v_m"
      row $mode "padwright-cli out.json (plain + JSON)" "$p_w" "$p_t" "" "$p_m"
      read -r y_w y_t y_m <<<"$(runs=1 measure "python3 -c '$py_json' '$plain' '$work/out/x.json'")"
      row $mode "python3 json.dump of the lines" "$y_w" "$y_t" "$(mbps "$y_t")" "$y_m"
    else
      row $mode "RTF conversion" "$v_w" "$v_t" "$(mbps "$v_t")" "$v_m"
      row $mode "padwright-cli out.rtf (plain + RTF)" "$p_w" "$p_t" "" "$p_m"
    fi
  done
  rm -f "$plain"
done
