#!/usr/bin/env bash
# Times padwright-cli making PDF documents of many lines against what a user would otherwise run on
# the same text (enscript | ps2pdf, and LibreOffice headless where it is installed), side by side,
# with pages per second, MB/s of input text and peak memory (RSS).
#   bench/pdf-throughput.sh [build-dir]      (default: build/release)
#   RUNS=3            best of this many runs
#   HUGE=1            also the 1 GB Lines-mode preset (about 76 million lines; padwright-cli only)
#   SLOW_LARGE=1      also run enscript | ps2pdf on 10,000,000 lines (about ten minutes)
#   BENCH_DIR=dir     scratch folder (default: a new temporary folder, removed afterwards)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }

bench_install time enscript ghostscript poppler-utils
soffice=$(command -v soffice || command -v libreoffice || true)

line='Hello World!' # the window's default line: 14 bytes with CR LF
clear_output() { rm -f "$work"/out*; }
keep_output=1 # the pages are counted in the last document
pages_of() { pdfinfo "$1" | awk '/^Pages:/{print $2}'; }

printf '%-11s %-34s %9s %9s %9s %9s %11s\n' lines tool seconds pages "pages/s" "MB/s in" "peak RSS"
row() { # lines tool seconds pages bytes kib
  awk -v l="$1" -v n="$2" -v t="$3" -v p="$4" -v b="$5" -v m="$6" 'BEGIN{
    s = (t > 0 ? t : 0.005)
    printf "%-11s %-34s %9.3f %9d %9.0f %9.1f %7d KiB\n", l, n, t, p, p / s, b / s / 1e6, m }'
}

counts=(100000 10000000)
[ "${HUGE:-0}" = 1 ] && counts+=(huge)
for count in "${counts[@]}"; do
  if [ "$count" = huge ]; then size=1073741824; label=1GB-preset; else size=$((count * 14)); label=$count; fi
  # The plain text alone, then the same text written and converted: the difference is the conversion.
  read -r plain_t _ _ <<<"$(measure "'$cli' --folder '$work' --size $size --line '$line' out.txt")"
  read -r pdf_t _ pdf_m <<<"$(measure "'$cli' --folder '$work' --size $size --line '$line' out.pdf")"
  pages=$(pages_of "$work/out.pdf")
  pdf_bytes=$(stat -c %s "$work/out.pdf")
  convert_t=$(awk -v a="$pdf_t" -v b="$plain_t" 'BEGIN{printf "%.3f", (a > b ? a - b : 0)}')
  row "$label" "padwright-cli (write + convert)" "$pdf_t" "$pages" "$size" "$pdf_m"
  row "$label" "  of which converting" "$convert_t" "$pages" "$size" "$pdf_m"
  echo "            PDF size: $pdf_bytes bytes"

  [ "$count" = huge ] && continue
  "$cli" --folder "$work" --size "$size" --line "$line" --no-convert text.txt >/dev/null 2>&1
  if [ "$count" -le 100000 ] || [ "${SLOW_LARGE:-0}" = 1 ]; then
    read -r e_t _ e_m <<<"$(measure "enscript -B -q -p - '$work/text.txt' | ps2pdf - '$work/out-enscript.pdf'")"
    row "$label" "enscript | ps2pdf" "$e_t" "$(pages_of "$work/out-enscript.pdf")" "$size" "$e_m"
  fi
  if [ -n "$soffice" ] && [ "$count" -le 100000 ]; then
    read -r l_t _ l_m <<<"$(measure "'$soffice' --headless --convert-to pdf --outdir '$work/lo' '$work/text.txt'")"
    row "$label" "LibreOffice headless" "$l_t" "$(pages_of "$work/lo/text.pdf")" "$size" "$l_m"
  fi
  rm -f "$work/text.txt"
done
