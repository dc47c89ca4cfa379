#!/usr/bin/env bash
# Times the native Word 97-2003 (.doc) and Excel 97-2003 (.xls) writers: 100,000 and 1,000,000 lines
# to .doc, 65,536 lines to .xls, and 256 MiB texts (one line, and short lines) to .doc for the
# throughput; and 1 GiB texts of 65,536 lines of 16 KiB to .xls (the same line, and all lines
# different), whose peak memory must stay below 64 MiB: the workbook streams its strings from the text. Where LibreOffice is installed, its headless conversion of the same text runs beside
# it (only for the two smaller texts; it takes minutes for a million lines). Prints seconds, MB/s
# of plain text, the time ratio and peak memory (RSS).
#   bench/office-binary.sh [build-dir]      (default: build/test; RUNS=3, BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/test "$@"
exe="$build/bin/bench-office-binary"
[ -x "$exe" ] || { echo "build bench-office-binary first (cmake --build $build --target bench-office-binary)"; exit 1; }
need_time
soffice=$(command -v soffice || true)
clear_output() { rm -rf "$work/out" && mkdir -p "$work/out"; }
wall_clock=ms # the small texts take a few hundredths of a second
keep_output=1

lines() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "Hello World!\r\n" }'; }
lines 100000 >"$work/l100k.txt"
lines 1000000 >"$work/l1m.txt"
lines 65536 >"$work/l65536.txt"
head -c 268435456 /dev/zero | tr '\0' A >"$work/c256m.txt"
lines 19173962 >"$work/l256m.txt" # 256 MiB of 14-byte lines
# 1 GiB: 65,536 lines of 16,382 characters and CR LF, the same line, and each line its own
awk -v l="$(head -c 16382 /dev/zero | tr '\0' x)" 'BEGIN { for (i = 0; i < 65536; i++) printf "%s\r\n", l }' >"$work/x1g.txt"
awk -v l="$(head -c 16374 /dev/zero | tr '\0' y)" 'BEGIN { for (i = 0; i < 65536; i++) printf "%08d%s\r\n", i, l }' >"$work/d1g.txt"

printf '%-22s %-6s %-26s %8s %9s %8s %10s\n' text format tool seconds MB/s "x ours" "peak RSS"
row() { # text format tool seconds rss ours-seconds
  local size mbs ratio
  size=$(stat -c %s "$work/$1.txt")
  mbs=$(awk -v s="$size" -v t="$4" 'BEGIN{printf "%.1f", (t > 0 ? s / 1e6 / t : 0)}')
  ratio=$(awk -v t="$4" -v o="$6" 'BEGIN{printf "%.1f", (o > 0 ? t / o : 0)}')
  printf '%-22s %-6s %-26s %8s %9s %8s %7d KiB\n' "$1" "$2" "$3" "$4" "$mbs" "$ratio" "$5"
}
for case in "l100k doc lo" "l1m doc" "l65536 xls lo" "c256m doc" "l256m doc" "x1g xls" "d1g xls"; do
  read -r text format lo <<<"$case"
  read -r t _ m <<<"$(measure "'$exe' $format '$work/$text.txt' '$work/out/$text.$format'")"
  row "$text" "$format" "bench-office-binary" "$t" "$m" "$t"
  if [ -n "$soffice" ] && [ -n "${lo:-}" ]; then
    if [ "$format" = doc ]; then
      options="--convert-to 'doc:MS Word 97'"
    else
      options="--infilter='Text - txt - csv (StarCalc):9,34,76' --convert-to 'xls:MS Excel 97'"
    fi
    read -r lt _ lm <<<"$(runs=1 measure "'$soffice' --headless $options --outdir '$work/out' '$work/$text.txt'")"
    row "$text" "$format" "LibreOffice headless" "$lt" "$lm" "$t"
  fi
done
