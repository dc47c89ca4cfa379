#!/usr/bin/env bash
# Peak memory of a 35 MB name list (1,944,445 names of 17 bytes): the dry run (--print-names) and a
# run that writes every name as an empty file, each with its time. A name should cost its bytes and
# a few more; the run also keeps one report per finished file.
#   bench/name-list-memory.sh [build-dir]  (default: build/release; RUNS=3, BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
list="$work/list.txt"
awk 'BEGIN { for (i = 0; n < 35000000; ++i) { s = sprintf("file-%08d.txt", i); print s; n += length(s) + 1 } }' >"$list"
out="$work/out"
clear_output() { rm -rf "$out"; }
read -r dry_t _ dry_m <<<"$(measure "'$cli' -f '$out' --print-names --list '$list'")"
read -r run_t _ run_m <<<"$(measure "'$cli' -f '$out' --list '$list'")"
printf '%-36s %8s %12s\n' "35 MB list, $(wc -l <"$list") names" seconds "peak RSS KiB"
printf '%-36s %8s %12s\n' "padwright-cli --print-names" "$dry_t" "$dry_m"
printf '%-36s %8s %12s\n' "padwright-cli (empty files)" "$run_t" "$run_m"
