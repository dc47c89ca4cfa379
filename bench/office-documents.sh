#!/usr/bin/env bash
# Times padwright-cli turning 1,000,000 lines into .xlsx and .docx against the libraries a scripting
# user would pick (openpyxl in write-only mode, python-docx), side by side in one run; prints seconds,
# MB/s of text and peak memory (RSS).
#   bench/office-documents.sh [build-dir]   (default: build/release; RUNS=3, BENCH_DIR=a scratch folder,
#                                            DOCX_PY_LINES=100000: python-docx is too slow for a million)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
docx_py_lines=${DOCX_PY_LINES:-100000}
cli="$build/bin/padwright-cli"
py=/usr/bin/python3 # the system's Python, which has python3-docx and python3-openpyxl
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time

line='Hello World!'
unit=$(( ${#line} + 2 )) # the line and CR LF
clear_output() { rm -f "$work"/out.*; }

row() { # format lines tool seconds kib
  local mbs
  mbs=$(awk -v n="$2" -v u="$unit" -v t="$4" 'BEGIN{printf "%.2f", (t > 0 ? n * u / t / 1e6 : 0)}')
  printf '%-5s %9s  %-36s %8s %8s %8.1f MiB\n' "$1" "$2" "$3" "$4" "$mbs" "$(awk -v k="$5" 'BEGIN{print k/1024}')"
}

printf '%-5s %9s  %-36s %8s %8s %12s\n' format lines tool seconds "MB/s" "peak RSS"
n=1000000
read -r t _ m <<<"$(measure "'$cli' --folder '$work' --size $((n * unit)) --line '$line' out.xlsx")"
row xlsx $n "padwright-cli (text + workbook)" "$t" "$m"
read -r t _ m <<<"$(runs=1 measure "$py -c 'import openpyxl, sys
wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet()
for _ in range($n): ws.append([\"$line\"])
wb.save(\"$work/out.xlsx\")'")"
row xlsx $n "openpyxl write-only" "$t" "$m"

for n in 1000000 "$docx_py_lines"; do
  read -r t _ m <<<"$(measure "'$cli' --folder '$work' --size $((n * unit)) --line '$line' out.docx")"
  row docx "$n" "padwright-cli (document)" "$t" "$m"
done
read -r t _ m <<<"$(runs=1 measure "$py -c 'import docx
d = docx.Document()
for _ in range($docx_py_lines): d.add_paragraph(\"$line\")
d.save(\"$work/out.docx\")'")"
row docx "$docx_py_lines" "python-docx" "$t" "$m"
