#!/usr/bin/env bash
# Times whole batches: files written at once against one at a time, a batch of small files against a
# minimal C loop, and how long the window's event loop goes unanswered during a large file.
# Each pair is run RUNS times in turn (default 5); the ratio is the median of the pairs' ratios.
#   bench/batch-throughput.sh [build-dir]      (default: build/release; RUNS=5, BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
RUNS=${RUNS:-5}
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
latency="$build/bin/bench-window-latency"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
cc -O2 -o "$work/ccreate" bench/ccreate.c
out="$work/out"
clear_output() { rm -rf "$out"; mkdir -p "$out"; }

echo "cores: $(nproc)"
printf '%-44s %10s %10s\n' batch seconds ratio
for ext in zip pdf; do
  names=$(for i in 1 2 3 4 5 6 7 8; do printf 'f%d.%s ' "$i" "$ext"; done)
  first=$(for i in 1 2 3 4; do printf 'f%d.%s ' "$i" "$ext"; done)
  second=$(for i in 5 6 7 8; do printf 'f%d.%s ' "$i" "$ext"; done)
  read -r one two ratio <<<"$(paired "'$cli' -f '$out' -s 64MiB -j 1 $names" "'$cli' -f '$out' -s 64MiB -j 2 $names")"
  printf '%-44s %10s\n' "8 x 64 MiB .$ext, -j 1" "$one"
  printf '%-44s %10s %9.2fx\n' "8 x 64 MiB .$ext, -j 2" "$two" "$ratio"
  # What the machine gives two cores of this work: two separate processes of four files each.
  read -r _ side ratio <<<"$(paired "'$cli' -f '$out' -s 64MiB -j 1 $names" \
    "'$cli' -f '$out' -s 64MiB -j 1 $first & '$cli' -f '$out' -s 64MiB -j 1 $second; wait")"
  printf '%-44s %10s %9.2fx\n' "8 x 64 MiB .$ext, two -j 1 processes at once" "$side" "$ratio"
done

# The same 20,000 names for both: t0.txt .. t999.txt, u0.txt .. u999.txt and so on.
n=20000
letters="t u v w x y z q r s o p m n k l i j g h"
formulas=""
for letter in $letters; do formulas+=" --formula '$letter\$.txt'"; done
read -r c p ratio <<<"$(paired "'$work/ccreate' '$out' 1024 1000 $letters" "'$cli' -f '$out' -s 1KiB -j 2$formulas")"
printf '%-44s %10s %10s\n' "$n x 1 KiB, C create-write-close" "$c" "$(awk -v s="$c" -v n=$n 'BEGIN{printf "%.0f/s", n / s}')"
printf '%-44s %10s %10s %6.2fx C\n' "$n x 1 KiB, padwright-cli -j 2" "$p" "$(awk -v s="$p" -v n=$n 'BEGIN{printf "%.0f/s", n / s}')" \
  "$ratio"

if [ -x "$latency" ]; then
  clear_output
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} PADWRIGHT_SERVICE_HOST=127.0.0.1:9 XDG_CONFIG_HOME="$work/config" \
    "$latency" "$out"
else
  echo "(bench-window-latency not built: no window figure)"
fi
