#!/usr/bin/env bash
# Times whole batches: files written at once against one at a time, a batch of small files against a
# minimal C loop, and how long the window's event loop goes unanswered during a large file.
# Medians of RUNS runs (default 5), side by side in one run.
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

# median COMMAND: the median wall time of $runs runs, in seconds, each into an empty folder.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    clear_output
    sync
    local start end
    start=$(date +%s.%N)
    bash -c "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')")
  done
  clear_output
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END{print (NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2)}'
}

echo "cores: $(nproc)"
printf '%-44s %10s %10s\n' batch seconds ratio
for ext in zip pdf; do
  names=$(for i in 1 2 3 4 5 6 7 8; do printf 'f%d.%s ' "$i" "$ext"; done)
  one=$(median "'$cli' -f '$out' -s 64MiB -j 1 $names")
  two=$(median "'$cli' -f '$out' -s 64MiB -j 2 $names")
  printf '%-44s %10s\n' "8 x 64 MiB .$ext, -j 1" "$one"
  printf '%-44s %10s %9sx\n' "8 x 64 MiB .$ext, -j 2" "$two" "$(awk -v a="$one" -v b="$two" 'BEGIN{printf "%.2f", a / b}')"
done

n=20000
c=$(median "'$work/ccreate' '$out' t $n 1024")
p=$(median "'$cli' -f '$out' -s 1KiB -j 2 --formula 't\$.txt' --formula 'u\$.txt' --formula 'v\$.txt' --formula 'w\$.txt' --formula 'x\$.txt' --formula 'y\$.txt' --formula 'z\$.txt' --formula 'q\$.txt' --formula 'r\$.txt' --formula 's\$.txt' --formula 'o\$.txt' --formula 'p\$.txt' --formula 'm\$.txt' --formula 'n\$.txt' --formula 'k\$.txt' --formula 'l\$.txt' --formula 'i\$.txt' --formula 'j\$.txt' --formula 'g\$.txt' --formula 'h\$.txt'")
printf '%-44s %10s %10s\n' "$n x 1 KiB, C create-write-close" "$c" "$(awk -v s="$c" -v n=$n 'BEGIN{printf "%.0f/s", n / s}')"
printf '%-44s %10s %10s %6sx C\n' "$n x 1 KiB, padwright-cli -j 2" "$p" "$(awk -v s="$p" -v n=$n 'BEGIN{printf "%.0f/s", n / s}')" \
  "$(awk -v a="$c" -v b="$p" 'BEGIN{printf "%.2f", a / b}')"

if [ -x "$latency" ]; then
  clear_output
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} PADWRIGHT_SERVICE_HOST=127.0.0.1:9 XDG_CONFIG_HOME="$work/config" \
    "$latency" "$out"
else
  echo "(bench-window-latency not built: no window figure)"
fi
