#!/usr/bin/env bash
# Writes one fixed set of files with two builds of padwright-cli and compares them byte for byte:
# every type the older build knows, in Char, Lines and random content, plain and --exact-size, at a
# few sizes, with SOURCE_DATE_EPOCH set so that the documents' times are the same. A name that one
# build writes and the other refuses counts as a difference. Prints the count of names, of files
# written and of differences, and each difference with the sizes and exit statuses of both.
#   bench/same-bytes.sh OLD-BUILD [NEW-BUILD]    (NEW-BUILD default: build/release; BENCH_DIR=scratch)
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "${2:-build/release}"
old="${1:?usage: bench/same-bytes.sh OLD-BUILD [NEW-BUILD]}/bin/padwright-cli"
new="$build/bin/padwright-cli"
for cli in "$old" "$new"; do
  [ -x "$cli" ] || { echo "build padwright-cli first: $cli"; exit 1; }
done
export SOURCE_DATE_EPOCH=1700000000

types=(txt pdf doc docx xls xlsx rtf json zip)
sizes=(1000 65536 1000000 4194304)
contents=(char lines random)

# write CLI FOLDER: every file of the set into FOLDER, one run per file; FOLDER/status lists each
# name's exit status.
write() {
  local cli=$1 folder=$2 content type size exact name args
  mkdir -p "$folder"
  : >"$folder/status"
  for content in "${contents[@]}"; do
    case $content in
      char) args=(--char A) ;;
      lines) args=(--line 'Hello World!') ;;
      random) args=(--random --seed 7 --line 'Hello World, this line is sixty characters long, more or less') ;;
    esac
    for exact in plain exact; do
      for size in "${sizes[@]}"; do
        for type in "${types[@]}"; do
          name="$content-$exact-$size.$type"
          local extra=()
          [ $exact = exact ] && extra=(--exact-size)
          local status=0
          "$cli" -f "$folder" -s "$size" "${args[@]}" "${extra[@]}" -j 1 "$name" >/dev/null 2>&1 || status=$?
          echo "$name $status" >>"$folder/status"
        done
      done
    done
  done
}

write "$old" "$work/old"
write "$new" "$work/new"

names=0 written=0 differences=0
while read -r name status; do
  names=$((names + 1))
  new_status=$(awk -v n="$name" '$1 == n {print $2}' "$work/new/status")
  a="$work/old/$name" b="$work/new/$name"
  [ -f "$a" ] && written=$((written + 1))
  if [ "$status" = "$new_status" ] && { [ ! -e "$a" ] && [ ! -e "$b" ] || cmp -s "$a" "$b"; }; then
    continue
  fi
  differences=$((differences + 1))
  size_of() { [ -f "$1" ] && stat -c %s "$1" || echo none; }
  printf '  differs: %-28s old %s bytes (exit %s), new %s bytes (exit %s)\n' "$name" "$(size_of "$a")" "$status" \
    "$(size_of "$b")" "$new_status"
done <"$work/old/status"
echo "names: $names, files the old build wrote: $written, differences: $differences"
