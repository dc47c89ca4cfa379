#!/usr/bin/env bash
# Times padwright-cli writing 256 MiB of Lines text and of random text as .png, .tiff, .bmp and .jpg
# beside the same text as .zip and as plain text (.txt, what writing every byte costs), side by side
# in one run; prints seconds, the ratio to the .zip of the same text and peak memory (RSS). Goals:
# .png, .tiff and .bmp within 1.5x the .zip, every peak RSS below 96 MiB.
#   bench/images.sh [build-dir]   (default: build/release; RUNS=3, BENCH_DIR=a scratch folder,
#                                  IMAGE_MIB=256)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
size=$(( ${IMAGE_MIB:-256} * 1024 * 1024 ))
clear_output() { rm -f "$work"/out.*; }

printf '%-7s %-6s %8s %9s %12s\n' text type seconds "x .zip" "peak RSS"
for text in lines random; do
  case $text in
    lines) args=(--line 'Hello World!') ;;
    random) args=(--random --seed 1) ;;
  esac
  zip=""
  for type in zip txt png tiff bmp jpg; do
    read -r t _ m <<<"$(measure "'$cli' --folder '$work' --size $size ${args[*]@Q} out.$type")"
    [ -n "$zip" ] || zip=$t
    printf '%-7s %-6s %8s %8sx %8.1f MiB\n' "$text" ".$type" "$t" \
      "$(awk -v a="$t" -v b="$zip" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}')" "$(awk -v k="$m" 'BEGIN{print k/1024}')"
  done
done
