#!/usr/bin/env bash
# Times padwright-cli turning 1,000,000 lines into .xlsx and .docx against the libraries a scripting
# user would pick (openpyxl in write-only mode, python-docx) and libxlsxwriter alone, side by side in
# one run; prints seconds, MB/s of text and peak memory (RSS).
#   bench/office-documents.sh [build-dir]   (default: build/release; RUNS=3, BENCH_DIR=a scratch folder,
#                                            DOCX_PY_LINES=100000: python-docx is too slow for a million)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-3}
work=${BENCH_DIR:-$(mktemp -d)}
docx_py_lines=${DOCX_PY_LINES:-100000}
cli="$build/bin/padwright-cli"
py=/usr/bin/python3 # the system's Python, which has python3-docx and python3-openpyxl
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
cc -O2 -o "$work/lxwfill" bench/lxwfill.c -lxlsxwriter

line='Hello World!'
unit=$(( ${#line} + 2 )) # the line and CR LF

# best wall time and its peak RSS over $2 runs of $1: "seconds kib"
measure() {
  local best="" rss=""
  for _ in $(seq "$2"); do
    rm -f "$work"/out.*
    sync
    /usr/bin/time -o "$work/time.txt" -f "%e %M" bash -c "$1" >/dev/null 2>&1
    local t m
    read -r t m < <(tail -n 1 "$work/time.txt")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$t; rss=$m; fi
  done
  rm -f "$work"/out.*
  echo "$best $rss"
}

row() { # format lines tool seconds kib
  local mbs
  mbs=$(awk -v n="$2" -v u="$unit" -v t="$4" 'BEGIN{printf "%.2f", (t > 0 ? n * u / t / 1e6 : 0)}')
  printf '%-5s %9s  %-36s %8s %8s %8.1f MiB\n' "$1" "$2" "$3" "$4" "$mbs" "$(awk -v k="$5" 'BEGIN{print k/1024}')"
}

printf '%-5s %9s  %-36s %8s %8s %12s\n' format lines tool seconds "MB/s" "peak RSS"
n=1000000
read -r t m <<<"$(measure "'$cli' --folder '$work' --size $((n * unit)) --line '$line' out.xlsx" "$runs")"
row xlsx $n "padwright-cli (text + workbook)" "$t" "$m"
read -r t m <<<"$(measure "'$work/lxwfill' '$work/out.xlsx' $n '$line'" "$runs")"
row xlsx $n "libxlsxwriter alone (C)" "$t" "$m"
read -r t m <<<"$(measure "$py -c 'import openpyxl, sys
wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet()
for _ in range($n): ws.append([\"$line\"])
wb.save(\"$work/out.xlsx\")'" 1)"
row xlsx $n "openpyxl write-only" "$t" "$m"

for n in 1000000 "$docx_py_lines"; do
  read -r t m <<<"$(measure "'$cli' --folder '$work' --size $((n * unit)) --line '$line' out.docx" "$runs")"
  row docx "$n" "padwright-cli (text + document)" "$t" "$m"
done
read -r t m <<<"$(measure "$py -c 'import docx
d = docx.Document()
for _ in range($docx_py_lines): d.add_paragraph(\"$line\")
d.save(\"$work/out.docx\")'" 1)"
row docx "$docx_py_lines" "python-docx" "$t" "$m"
[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"
