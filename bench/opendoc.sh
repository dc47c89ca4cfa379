#!/usr/bin/env bash
# Times padwright-cli writing 256 MiB (SIZE) of Lines text as .odt, .odp, .pptx and .epub beside the
# .docx of the same text, side by side in one run: the "Hello World!" line, and random text (--random
# --seed 1, lines of 80 characters). A sheet holds 1,048,576 rows, fewer than the lines of such texts:
# the .ods, with the .xlsx and the .docx beside it, takes lines of 254 characters (the same line, and
# random lines of that length), 1,048,576 of them in 256 MiB. Prints wall and CPU seconds, MB/s of
# text, the time against the .docx of the same text, the document's size and peak memory (RSS).
#   bench/opendoc.sh [build-dir]   (default: build/release; RUNS=3, SIZE=256MiB, BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
size=${SIZE:-256MiB}
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
need_time
clear_output() { rm -rf "$work/out"; }
keep_output=1
long=$(head -c 254 /dev/zero | tr '\0' L)

printf '%-12s %-5s %8s %8s %8s %9s %12s %12s\n' text type seconds cpu "MB/s" "x .docx" "file" "peak RSS"
row() { # text type seconds cpu docx-seconds kib
  local file mbs ratio
  file=$(stat -c %s "$work/out/b.$2")
  mbs=$(awk -v s="$text_bytes" -v t="$3" 'BEGIN{printf "%.0f", (t > 0 ? s / 1e6 / t : 0)}')
  ratio=$(awk -v t="$3" -v d="$5" 'BEGIN{printf "%.2f", (d > 0 ? t / d : 0)}')
  printf '%-12s %-5s %8s %8s %8s %9s %12s %8.1f MiB\n' "$1" "$2" "$3" "$4" "$mbs" "$ratio" "$file" \
    "$(awk -v k="$6" 'BEGIN{print k/1024}')"
}
for text in lines random long random-long; do
  case $text in
    lines) fill=(-l 'Hello World!') types="docx odt odp pptx epub" ;;
    random) fill=(--random --seed 1) types="docx odt odp pptx epub" ;;
    long) fill=(-l "$long") types="docx xlsx ods" ;;
    random-long) fill=(--random --seed 1 -l "$long") types="docx xlsx ods" ;;
  esac
  "$cli" -f "$work/text" -s "$size" "${fill[@]}" -j 1 t.txt >/dev/null 2>&1
  text_bytes=$(stat -c %s "$work/text/t.txt")
  rm -rf "$work/text"
  docx=0
  for type in $types; do
    read -r t c m <<<"$(measure "'$cli' -f '$work/out' -s '$size' $(printf "'%s' " "${fill[@]}") -j 1 b.$type")"
    [ "$type" = docx ] && docx=$t
    row "$text" "$type" "$t" "$c" "$docx" "$m"
  done
done
