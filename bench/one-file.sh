#!/usr/bin/env bash
# One large document on all cores: times padwright-cli writing one file, side by side in one run.
#   bench/one-file.sh [build-dir]   (default: build/release; RUNS=3, LINES_SIZE=1073741824,
#                                    RANDOM_SIZE=268435456, BENCH_DIR=a scratch folder, best a RAM disk)
# Run it under `taskset -c 0,1` for two cores: it counts the cores it may use.
#  1. LINES_SIZE of Lines text ("Hello World!") as .txt, .zip, .docx and .pdf, each against the
#     plain text's time (the goal: each document within 2x), with its size and peak memory.
#  2. RANDOM_SIZE of random text as .zip, against pigz -6 on as many threads as there are cores
#     compressing the same entry bytes (the text in UTF-8; goal: within 1.2x), and on one core (taskset -c of the
#     first) against raw zlib at level 6 (bench/cdeflate.c; goal: within 1.1x). "conversion" is
#     the converter alone (bench-convert, on a copy of the text), without writing the random text.
#     Then the time from Ctrl-C to the end of a run deflating such a .zip (the goal: within 0.1 s).
#  3. The sha256 of each document with -j 1, with -j as many as cores, and on one core: the same.
#  4. CRC-32 by zlib, libdeflate and ISA-L on one core (bench/ccrc32.c).
# Times are the median wall seconds of RUNS rounds, each round running every row once in turn
# (A B C A B C ...), so that a busy machine disturbs the rows alike. Installs pigz, time,
# libdeflate-dev and libisal-dev for itself (tools of this benchmark only).
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
conv="$build/bin/bench-convert"
[ -x "$cli" ] && [ -x "$conv" ] || { echo "build first: cmake --build $build --target padwright-cli bench-convert"; exit 1; }
bench_install pigz time libdeflate-dev libisal-dev
lines_size=${LINES_SIZE:-1073741824}
random_size=${RANDOM_SIZE:-268435456}
cores=$(nproc)
first_core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
one_core="taskset -c $first_core"
cc -O2 -o "$work/cdeflate" bench/cdeflate.c -lz
cc -O2 -o "$work/ccrc32" bench/ccrc32.c -lz -ldeflate -lisal
mkdir -p "$work/out"

# median COMMAND...: runs the commands RUNS rounds in turn, each after emptying $work/out, and
# prints the median wall seconds of each, one a line.
median() {
  local r i n=$# start end
  local -a times
  for r in $(seq "$runs"); do
    i=0
    for command in "$@"; do
      rm -rf "${work:?}/out"/*
      sync
      start=$(date +%s.%N)
      bash -c "$command" >/dev/null 2>&1
      end=$(date +%s.%N)
      times[i * runs + r - 1]=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')
      i=$((i + 1))
    done
  done
  for i in $(seq 0 $((n - 1))); do
    printf '%s\n' "${times[@]:i * runs:runs}" | sort -g | awk '{v[NR] = $1} END{print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }
# peak COMMAND: the peak memory of one run, in MiB.
peak() {
  rm -rf "${work:?}/out"/*
  /usr/bin/time -o "$work/time.txt" -f %M bash -c "$1" >/dev/null 2>&1
  awk '{printf "%.1f", $1 / 1024}' "$work/time.txt"
}

printf 'cores %d (%s), median of %d rounds, load average %s\n' "$cores" "$(taskset -pc $$ | sed 's/.*: *//')" \
  "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"

echo
printf '%s of Lines text "Hello World!"\n' "$(numfmt --to=iec "$lines_size")"
printf '%-8s %8s %10s %12s %10s\n' type wall "x plain" size "peak MiB"
lines=(--size "$lines_size" --line 'Hello World!')
commands=()
for ext in txt zip docx pdf; do
  commands+=("'$cli' --folder '$work/out' ${lines[*]@Q} one.$ext")
done
mapfile -t walls < <(median "${commands[@]}")
i=0
for ext in txt zip docx pdf; do
  mib=$(peak "${commands[i]}")
  printf '%-8s %8s %10s %12s %10s\n' ".$ext" "${walls[i]}" "$(ratio "${walls[i]}" "${walls[0]}")" \
    "$(stat -c %s "$work/out/one.$ext")" "$mib"
  i=$((i + 1))
done

echo
printf '%s of random text as .zip\n' "$(numfmt --to=iec "$random_size")"
plain="$work/random.txt"
rm -f "$plain"
"$cli" --folder "$work" --size "$random_size" --random --seed 1 random.txt >/dev/null 2>&1
# The entry's bytes: the text in UTF-8, which the references compress.
entry="$work/entry.bin"
cp "$plain" "$work/out/x.zip"
"$conv" "$work/out/x.zip" >/dev/null
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); open(sys.argv[2], "wb").write(z.read(z.namelist()[0]))' \
  "$work/out/x.zip" "$entry"
rows=("'$cli' --folder '$work/out' --size $random_size --random --seed 1 one.zip"
  "cp '$plain' '$work/out/x.zip' && '$conv' '$work/out/x.zip'"
  "pigz -6 -p $cores -c '$entry' > '$work/out/x.gz'"
  "$one_core '$cli' --folder '$work/out' --size $random_size --random --seed 1 one.zip"
  "cp '$plain' '$work/out/x.zip' && $one_core '$conv' '$work/out/x.zip'"
  "$one_core '$work/cdeflate' '$entry' '$work/out/x.deflate'")
mapfile -t walls < <(median "${rows[@]}")
printf '%-44s %8s %14s %10s\n' row wall "x reference" "peak MiB"
printf '%-44s %8s %14s %10s\n' "padwright-cli one.zip ($cores cores)" "${walls[0]}" "$(ratio "${walls[0]}" "${walls[2]}") x pigz" "$(peak "${rows[0]}")"
printf '%-44s %8s %14s %10s\n' "conversion alone ($cores cores)" "${walls[1]}" "$(ratio "${walls[1]}" "${walls[2]}") x pigz" ""
printf '%-44s %8s %14s %10s\n' "pigz -6 -p $cores" "${walls[2]}" "" "$(peak "${rows[2]}")"
printf '%-44s %8s %14s %10s\n' "padwright-cli one.zip (1 core)" "${walls[3]}" "$(ratio "${walls[3]}" "${walls[5]}") x zlib" ""
printf '%-44s %8s %14s %10s\n' "conversion alone (1 core)" "${walls[4]}" "$(ratio "${walls[4]}" "${walls[5]}") x zlib" ""
printf '%-44s %8s %14s %10s\n' "raw zlib level 6, 1 core (bench/cdeflate.c)" "${walls[5]}" "" ""

# Ctrl-C a run deflating 1 GB of random text as .zip, once its progress line says it converts: the
# seconds until the run has ended. The stop removes the text written before, which takes the time
# of removing a file of 1 GB here (printed beside it).
stops=$(python3 - "$cli" "$work/out" "$runs" <<'PY'
import os, pty, signal, subprocess, sys, time
cli, folder, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
took = []
for _ in range(runs):
    master, slave = pty.openpty()
    p = subprocess.Popen([cli, '-f', folder, '-s', '1GB', '--random', '--seed', '1', 'stop.zip'],
                         stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    seen = b''
    while b'(converting): ' not in seen:
        chunk = os.read(master, 4096)
        if not chunk:
            break
        seen += chunk
    time.sleep(0.3)
    start = time.monotonic()
    p.send_signal(signal.SIGINT)
    p.wait()
    took.append(time.monotonic() - start)
    os.close(master)
print(' '.join('%.3f' % t for t in sorted(took)))
PY
)
head -c 1000000000 /dev/zero >"$work/out/gone"
sync
start=$(date +%s.%N)
rm "$work/out/gone"
removal=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.3f", b - a}')
printf 'Ctrl-C to the end of the run, deflating on %d cores: %s s (median of: %s); removing 1 GB: %s s\n' "$cores" \
  "$(tr ' ' '\n' <<<"$stops" | awk '{v[NR] = $1} END{print v[int((NR + 1) / 2)]}')" "$stops" "$removal"

echo
echo "sha256 of the same file, written three ways"
printf '%-14s %-18s %-18s %-18s\n' file "-j 1" "-j $cores" "1 core"
for row in "random .zip"$'\t'"--size $random_size --random --seed 1" "lines .zip"$'\t'"${lines[*]@Q}" \
           "lines .docx"$'\t'"${lines[*]@Q}" "lines .pdf"$'\t'"${lines[*]@Q}"; do
  IFS=$'\t' read -r name opts <<<"$row"
  ext=${name##*.}
  sums=()
  for how in "-j 1" "-j $cores" "$one_core"; do
    rm -rf "${work:?}/out"/*
    if [ "${how:0:2}" = -j ]; then
      eval "SOURCE_DATE_EPOCH=0 '$cli' --folder '$work/out' $opts $how one.$ext" >/dev/null 2>&1
    else
      eval "SOURCE_DATE_EPOCH=0 $how '$cli' --folder '$work/out' $opts one.$ext" >/dev/null 2>&1
    fi
    sums+=("$(sha256sum "$work/out/one.$ext" | cut -c1-16)")
  done
  same=no
  [ "${sums[0]}" = "${sums[1]}" ] && [ "${sums[1]}" = "${sums[2]}" ] && same=yes
  printf '%-14s %-18s %-18s %-18s same: %s\n' "$name" "${sums[@]}" "$same"
done
rm -rf "${work:?}/out"/* "$plain" "$entry"

echo
echo "CRC-32 on one core (bench/ccrc32.c)"
$one_core "$work/ccrc32" 256
