#!/usr/bin/env bash
# A plan of a whole tree against rclone's `test makefiles`, side by side in one run.
#   bench/plan.sh [build-dir]   (default: build/release; RUNS=3, FAN_OUT=10, FILES_PER_FOLDER=90,
#                                BENCH_DIR=a scratch folder, best a RAM disk)
# The plan: a tree of depth 3 (FAN_OUT sub-folders to a folder, FILES_PER_FOLDER files in each:
# 99,990 files by default), sizes log-normal from 1 KB to 1 MB, the types .txt, .json, .csv, .pdf and
# .docx in turn, written at -j of the cores. rclone makes the same number of files of the same
# total size in its best case: raw zero bytes (--zero), every file of the plan's mean size (given in
# bytes, "NB": rclone reads a bare number as KiB), and the script checks that its tree holds that
# count and those bytes. Prints files per second, bytes per second and peak memory of each, and the
# ratio (the goal: Padwright at least as many files per second). Installs rclone and time for itself
# (tools of this benchmark only).
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build first: cmake --build $build --target padwright-cli"; exit 1; }
bench_install rclone time
need_time
fan_out=${FAN_OUT:-10}
per_folder=${FILES_PER_FOLDER:-90}
cores=$(nproc)
cat >"$work/plan.toml" <<PLAN
seed = 1
[[group]]
folder = "tree"
depth = 3
fan_out = $fan_out
files_per_folder = $per_folder
types = ["txt", "json", "csv", "pdf", "docx"]
size = { distribution = "log-normal", min = "1KB", max = "1MB" }
PLAN
# The files and bytes the plan makes, from a run's manifest.
clear_output() { rm -rf "${work:?}/out"; }
clear_output
"$cli" -f "$work/out" --plan "$work/plan.toml" --manifest "$work/plan.json" >/dev/null 2>&1
read -r files bytes < <(python3 -c "
import json, sys
m = json.load(open(sys.argv[1]))
print(len(m['files']), sum(f['size'] for f in m['files']))" "$work/plan.json")
mean=$((bytes / files))
depth_files=$((fan_out * fan_out * fan_out))
printf 'cores %d, best of %d runs, %d files of %s in all (mean %d bytes), load average %s\n' "$cores" "$runs" \
  "$files" "$(numfmt --to=iec "$bytes")" "$mean" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %8s %10s %12s %10s\n' tool wall "files/s" "MiB/s" "peak MiB"
row() {
  read -r wall _ kib < <(measure "$2")
  printf '%-34s %8s %10.0f %12.1f %10.1f\n' "$1" "$wall" "$(awk -v n="$files" -v t="$wall" 'BEGIN{print n / t}')" \
    "$(awk -v b="$bytes" -v t="$wall" 'BEGIN{print b / t / 1048576}')" "$(awk -v k="$kib" 'BEGIN{print k / 1024}')"
  echo "$wall" >"$work/$3.wall"
}
row "padwright-cli --plan -j $cores" "'$cli' -f '$work/out' --plan '$work/plan.toml' -j $cores" padwright
keep_output=1 row "rclone test makefiles (raw bytes)" "rclone test makefiles --files $files \
  --files-per-directory $((files / depth_files + 1)) --max-depth 3 --zero --min-file-size ${mean}B \
  --max-file-size ${mean}B '$work/out'" rclone
read -r made made_bytes < <(find "$work/out" -type f -printf '%s\n' | awk '{n++; b += $1} END{printf "%d %.0f\n", n, b}')
clear_output
if [ "$made" -ne "$files" ] || [ "$made_bytes" -ne $((mean * files)) ]; then
  echo "rclone made $made files of $made_bytes bytes, not $files of $((mean * files))"
  exit 1
fi
printf 'padwright files/s over rclone files/s: %.2f\n' \
  "$(awk -v a="$(cat "$work/rclone.wall")" -v b="$(cat "$work/padwright.wall")" 'BEGIN{print a / b}')"
