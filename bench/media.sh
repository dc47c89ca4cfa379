#!/usr/bin/env bash
# Times padwright-cli writing sound and video from the same text side by side in one run: 256 MiB
# (SIZE) of text as .wav and .flac beside the plain text and our .zip of it, and 64 MiB (LOSSY_SIZE)
# as .mp3, .opus, .mp4 and .webm beside the ffmpeg command line encoding the same raw samples or
# frames (the plain text read as u8 mono at 44,100 Hz, or as gray 640x360 frames at 25 a second) with
# the same codec settings. Two texts: the "Hello World!" line and random text (--random --seed 1).
# Prints wall and CPU seconds, the time against what it is set beside, and peak memory (RSS).
#   bench/media.sh [build-dir]   (default: build/release; RUNS=3, SIZE=256MiB, LOSSY_SIZE=64MiB,
#                                 BENCH_DIR=a scratch folder)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
size=${SIZE:-256MiB}
lossy=${LOSSY_SIZE:-64MiB}
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (./scripts/run or cmake --build $build)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "needs ffmpeg (apt-get install ffmpeg)"; exit 1; }
need_time
clear_output() { rm -rf "$work/out"; }

# The ffmpeg command that encodes the raw text as padwright-cli's writer of that type does.
ffmpeg_for() { # type text-file output
  local raw_audio=(-f u8 -ar 44100 -ac 1 -i "$2") raw_video=(-f rawvideo -pix_fmt gray -s 640x360 -r 25 -i "$2")
  case $1 in
    mp3) echo "ffmpeg -v error -y ${raw_audio[*]} -c:a libmp3lame -b:a 64k '$3'" ;;
    opus) echo "ffmpeg -v error -y ${raw_audio[*]} -c:a libopus -frame_duration 60 '$3'" ;;
    mp4) echo "ffmpeg -v error -y ${raw_video[*]} -pix_fmt yuv420p -c:v libx264 -threads 4 '$3'" ;;
    webm) echo "ffmpeg -v error -y ${raw_video[*]} -pix_fmt yuv420p -c:v libvpx-vp9 -cpu-used 4 -row-mt 1 -threads 4 '$3'" ;;
  esac
}

printf '%-7s %-5s %8s %8s %10s %-9s %12s\n' text type seconds cpu ratio "against" "peak RSS"
row() { # text type seconds cpu base-seconds base-name kib
  printf '%-7s %-5s %8s %8s %10s %-9s %8.1f MiB\n' "$1" "$2" "$3" "$4" \
    "$(awk -v t="$3" -v b="$5" 'BEGIN{printf "%.2f", (b > 0 ? t / b : 0)}')" "$6" \
    "$(awk -v k="$7" 'BEGIN{print k/1024}')"
}
for text in lines random; do
  case $text in
    lines) fill=(-l 'Hello World!') ;;
    random) fill=(--random --seed 1) ;;
  esac
  args="-s '$size' $(printf "'%s' " "${fill[@]}") -j 1"
  read -r txt c m <<<"$(measure "'$cli' -f '$work/out' $args b.txt")"
  row "$text" txt "$txt" "$c" 0 "" "$m"
  read -r zip c m <<<"$(measure "'$cli' -f '$work/out' $args b.zip")"
  row "$text" zip "$zip" "$c" 0 "" "$m"
  read -r t c m <<<"$(measure "'$cli' -f '$work/out' $args b.wav")"
  row "$text" wav "$t" "$c" "$txt" "x .txt" "$m"
  read -r t c m <<<"$(measure "'$cli' -f '$work/out' $args b.flac")"
  row "$text" flac "$t" "$c" "$zip" "x .zip" "$m"

  mkdir -p "$work/raw"
  "$cli" -f "$work/raw" -s "$lossy" "${fill[@]}" --no-convert raw.txt >/dev/null 2>&1
  args="-s '$lossy' $(printf "'%s' " "${fill[@]}") -j 1"
  for type in mp3 opus mp4 webm; do
    read -r f fc fm <<<"$(measure "mkdir -p '$work/out' && $(ffmpeg_for $type "$work/raw/raw.txt" "$work/out/f.$type")")"
    read -r t c m <<<"$(measure "'$cli' -f '$work/out' $args b.$type")"
    row "$text" "$type" "$t" "$c" "$f" "x ffmpeg" "$m"
    row "$text" "ffmpeg" "$f" "$fc" 0 "($type)" "$fm"
  done
  rm -rf "$work/raw"
done
