#!/usr/bin/env bash
# The Python module against padwright-cli: 10,000 small files.
#   bench/python.sh [build-dir]   (default: build/release; RUNS=3, FILES=10000, SIZE=1024, TYPE=txt,
#                                  BENCH_DIR=a scratch folder)
#  1. padwright-cli writing FILES files of SIZE bytes of type TYPE (names from a list) into a fresh folder.
#  2. padwright.batch of the same names into a fresh folder: one run, as the tool makes them.
#  3. padwright.generate of each name in turn: FILES calls, each made in memory on the calling thread,
#     nothing on disk.
# Goal: generate within 1.3x of padwright-cli. Times are the median wall seconds of RUNS rounds.
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
library="$build/lib/libpadwright.so.0"
[ -x "$cli" ] && [ -e "$library" ] || { echo "build first: cmake --build $build --target padwright-cli padwright-library"; exit 1; }
files=${FILES:-10000}
size=${SIZE:-1024}
seq -f "f%g.${TYPE:-txt}" 1 "$files" > "$work/names.txt"
export PADWRIGHT_LIBRARY="$library" PYTHONPATH="$PWD/python"
/usr/bin/python3 - "$cli" "$work" "$files" "$size" "$runs" <<'PY'
import statistics, subprocess, sys, time, shutil
from pathlib import Path
import padwright

cli, work, files, size, runs = sys.argv[1], Path(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
names = (work / "names.txt").read_text().split()

def fresh(name):
    folder = work / name
    shutil.rmtree(folder, ignore_errors=True)
    return folder

def tool():
    subprocess.run([cli, "-f", str(fresh("cli")), "-s", str(size), "--list", str(work / "names.txt")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def batch():
    padwright.batch(fresh("batch"), names, size=size)

def generate():
    for name in names:
        padwright.generate(name, size=size)

rows = {"padwright-cli": tool, "padwright.batch": batch, "padwright.generate": generate}
times = {row: [] for row in rows}
for _ in range(runs):
    for row, call in rows.items():
        start = time.perf_counter()
        call()
        times[row].append(time.perf_counter() - start)
base = statistics.median(times["padwright-cli"])
print(f"{files} files of {size} bytes ({Path(names[0]).suffix}), median of {runs}")
for row in rows:
    t = statistics.median(times[row])
    print(f"  {row:20s} {t:7.3f} s  {t / base:5.2f}x")
PY
