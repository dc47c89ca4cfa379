#!/usr/bin/env bash
# How long the update check's request (10 s time-out) and the feedback dialog (3 s, https then http)
# are held by a service that misbehaves: silent, trickling or sending without end. Uses the test
# service of tests/support/service.py on 127.0.0.1.
#   bench/online-timeouts.sh [BUILD-DIR]     (default build/release)
. "$(dirname "$0")/common.sh" build/release "$@"
bench="$build/bench/bench-online-timeouts"
[ -x "$bench" ] || bench="$build/bin/bench-online-timeouts"
[ -x "$bench" ] || { echo "build bench-online-timeouts first: cmake --build $build --target bench-online-timeouts"; exit 1; }

coproc SERVICE { exec python3 tests/support/service.py "$work"; }
trap 'kill "$SERVICE_PID" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"${SERVICE[0]}"

for answer in @silent @trickle @endless; do
  printf '%s' "$answer" >"$work/answer"
  echo "$answer, update check (10000 ms): $("$bench" post "http://127.0.0.1:$port/php/check2.php" 10000)"
  echo "$answer, feedback (3000 ms, https then http): $(PADWRIGHT_SERVICE_HOST=127.0.0.1:$port "$bench" feedback)"
done
