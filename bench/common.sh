# shellcheck shell=bash
# The part every benchmark shares. A benchmark sources it first:
#   . "$(dirname "$0")/common.sh" DEFAULT-BUILD-DIR "$@"
# and is then in the repository's root with
#   build  its first argument, else DEFAULT-BUILD-DIR
#   runs   RUNS, else 3
#   work   BENCH_DIR, else a new temporary folder, removed when the benchmark ends
# and has measure (best of runs under /usr/bin/time) and paired (two commands in turn, medians).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck disable=SC2034 # build is for the benchmark that sources this
build=${2:-$1}
runs=${RUNS:-3}
work=${BENCH_DIR:-$(mktemp -d)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

need_time() {
  command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
}

# bench_install PACKAGE...: installs the Debian packages a benchmark compares with, where missing;
# the program itself does not need them.
bench_install() {
  local p missing=() sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing for the benchmark: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What a run writes; a benchmark overrides it to remove its output before each run.
clear_output() { :; }

# measure COMMAND [BEFORE]: the best of $runs runs of COMMAND under /usr/bin/time (its output thrown
# away), each after clear_output and `bash -c BEFORE`, outside the timing. Prints "wall cpu kib":
# wall seconds as time prints them (two decimals), or to the millisecond with wall_clock=ms; CPU
# seconds (user + system); peak RSS. The best run has the least wall time, or the least CPU time
# with best_by=cpu. The output of the last run stays with keep_output=1 (the caller reads it), else
# clear_output removes it.
measure() {
  local best="" wall="" cpu="" rss=""
  for _ in $(seq "$runs"); do
    clear_output
    [ -n "${2:-}" ] && bash -c "$2"
    sync
    local start end e u s m t c key
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" bash -c "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    read -r e u s m < <(tail -n 1 "$work/time.txt")
    if [ "${wall_clock:-time}" = ms ]; then
      t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')
    else
      t=$e
    fi
    c=$(awk -v u="$u" -v s="$s" 'BEGIN{printf "%.2f", u + s}')
    if [ "${best_by:-wall}" = cpu ]; then key=$c; else key=$t; fi
    if [ -z "$best" ] || awk -v a="$key" -v b="$best" 'BEGIN{exit !(a < b)}'; then
      best=$key wall=$t cpu=$c rss=$m
    fi
  done
  [ "${keep_output:-0}" = 1 ] || clear_output
  echo "$wall $cpu $rss"
}

# wall COMMAND: the wall time of one run of COMMAND into an empty folder, in seconds.
wall() {
  clear_output
  sync
  local start end
  start=$(date +%s.%N)
  bash -c "$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}'
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END{print (NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2)}'; }

# paired A B: $runs runs of each, A and B in turn, so that both meet the same drift of a shared
# machine's speed, and each first in every other pair, so that neither is always the one that follows
# the other. Prints the median wall time of A, of B, and the median of the ratios A/B pair by pair.
paired() {
  local a b i as=() bs=() ratios=()
  for i in $(seq "$runs"); do
    if [ $((i % 2)) = 1 ]; then
      a=$(wall "$1")
      b=$(wall "$2")
    else
      b=$(wall "$2")
      a=$(wall "$1")
    fi
    as+=("$a")
    bs+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN{printf "%.4f", a / b}')")
  done
  clear_output
  echo "$(median "${as[@]}") $(median "${bs[@]}") $(median "${ratios[@]}")"
}
