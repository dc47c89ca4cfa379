#!/usr/bin/env bash
# Times two builds of padwright-cli on the same work, side by side in one run: 1 GiB of plain text,
# .zip, .pdf and .docx of the window's line, and 20,000 files of 1 KiB. The builds take turns, RUNS
# times (default 5), so that both meet the same drift of a shared machine; prints the median seconds
# of each and the median of the ratios new / old, run by run.
#   bench/compare-builds.sh OLD-BUILD [NEW-BUILD]    (NEW-BUILD default: build/release; BENCH_DIR=scratch)
#   ROWS="txt pdf"    only these rows, of txt zip pdf docx small (default: all)
# shellcheck source=bench/common.sh
RUNS=${RUNS:-5}
. "$(dirname "$0")/common.sh" build/release "${2:-build/release}"
old="${1:?usage: bench/compare-builds.sh OLD-BUILD [NEW-BUILD]}/bin/padwright-cli"
new="$build/bin/padwright-cli"
for cli in "$old" "$new"; do
  [ -x "$cli" ] || { echo "build padwright-cli first: $cli"; exit 1; }
done
out="$work/out"
clear_output() { rm -rf "$out"; mkdir -p "$out"; }

echo "cores: $(nproc), $runs runs each, in turn"
printf '%-28s %10s %10s %10s\n' work "old s" "new s" "new/old"
row() { # label command-with-CLI
  local label=$1 command=$2
  read -r a b ratio <<<"$(paired "${command//CLI/$new}" "${command//CLI/$old}")"
  # paired gives new first: the ratio is new / old.
  printf '%-28s %10s %10s %9.3fx\n' "$label" "$b" "$a" "$ratio"
}
for name in ${ROWS:-txt zip pdf docx small}; do
  if [ "$name" = small ]; then
    formulas=""
    for letter in t u v w x y z q r s o p m n k l i j g h; do formulas+=" --formula '$letter\$.txt'"; done
    row "20,000 x 1 KiB .txt, -j 2" "'CLI' -f '$out' -s 1KiB -j 2$formulas"
  else
    row "1 GiB .$name" "'CLI' -f '$out' -s 1GiB --line 'Hello World!' a.$name"
  fi
done
