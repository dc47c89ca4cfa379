#!/bin/sh
# The installed library as a user builds against it: installed into a temporary prefix, found by
# pkg-config, the README's C++ example built with the flags it gives and run.
# Arguments: the build folder, the example's source, a scratch folder.
set -eu
build=$1 example=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" > "$scratch/install.log"
pc=$(find "$scratch/prefix" -name padwright.pc)
test -n "$pc" || { echo "no padwright.pc installed"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
flags=$(pkg-config --cflags --libs padwright)
echo "pkg-config: $flags"
includedir=$(cd "$(pkg-config --variable=includedir padwright)" && pwd -P)
test "$includedir" = "$(cd "$scratch/prefix/include" && pwd -P)" || { echo "the include folder is not the prefix's"; exit 1; }
libdir=$(cd "$(pkg-config --variable=libdir padwright)" && pwd -P)
test -e "$libdir/libpadwright.so.0" || { echo "no libpadwright.so.0 in $libdir"; exit 1; }
test -f "$scratch/prefix/include/padwright.h" && test -f "$scratch/prefix/include/padwright.hpp"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$scratch/example" "$example" $flags
cd "$scratch"
LD_LIBRARY_PATH="$libdir" ./example out > result.txt
cat result.txt
test "$(wc -c < out/report.pdf)" -eq 10485760
grep -qx "out/report.pdf 10485760" result.txt
grep -qx "x.zip [0-9]*" result.txt
# Independent readers: the PDF's structure, the archive made in memory.
qpdf --check out/report.pdf > /dev/null
python3 -m zipfile -t out/memory.zip
