#!/usr/bin/env bash
# Times a 1 GiB plain batch (16 files of 64 MiB) written with a manifest against hashing the same
# files once with `openssl dgst -sha256`, and `padwright-cli verify` against `sha256sum -c`, side by
# side in one run; prints the times and the ratios.
#   bench/manifest-throughput.sh [build-dir]  (default: build/release; RUNS=3, BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
command -v openssl >/dev/null || { echo "needs openssl"; exit 1; }
names=$(printf 'f%02d.txt ' $(seq 1 16))
out="$work/batch"
clear_output() { rm -rf "$out"; }

read -r plain_t _ _ <<<"$(measure "'$cli' -f '$out' -s 64MiB $names")"
read -r man_t _ man_m <<<"$(measure "'$cli' -f '$out' -s 64MiB --manifest '$work/m.sha256' $names")"
# The files stay for the hashing tools; they are read from the page cache, as the manifest run reads them.
keep_output=1
clear_output() { :; }
"$cli" -f "$out" -s 64MiB --manifest "$out/m.sha256" $names >/dev/null 2>&1
read -r ossl_t _ _ <<<"$(measure "cd '$out' && openssl dgst -sha256 f*.txt")"
read -r ver_t _ ver_m <<<"$(measure "'$cli' verify '$out/m.sha256'")"
read -r sum_t _ _ <<<"$(measure "cd '$out' && sha256sum -c m.sha256")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }
printf '%-44s %8s %8s\n' "1 GiB in 16 plain files" seconds ratio
printf '%-44s %8s\n' "padwright-cli, no manifest" "$plain_t"
printf '%-44s %8s %8s  (peak RSS %d KiB)\n' "padwright-cli --manifest (vs openssl dgst)" "$man_t" "$(ratio "$man_t" "$ossl_t")" "$man_m"
printf '%-44s %8s\n' "openssl dgst -sha256 over the files" "$ossl_t"
printf '%-44s %8s %8s  (peak RSS %d KiB)\n' "padwright-cli verify (vs sha256sum -c)" "$ver_t" "$(ratio "$ver_t" "$sum_t")" "$ver_m"
printf '%-44s %8s\n' "sha256sum -c" "$sum_t"
