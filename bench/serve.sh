#!/usr/bin/env bash
# padwright-cli serve under load, beside nginx serving the same files from its page cache, in one run:
# 256 concurrent clients (wrk) fetching a 1 MiB plain file, then a 10 MiB .pdf, from each for 20
# seconds on 127.0.0.1; the .pdf beside making such files into a folder with -j of the cores; and
# --stdout of 1 GiB of lines into /dev/null beside making it into a folder. Goals: plain files at
# least 0.5x nginx's requests per second; .pdf at least the files per second of the folder; peak RSS
# of the service below 256 MiB; no failed request; --stdout within 1.2x of the folder.
#   bench/serve.sh [build-dir]  (default: build/release; RUNS=3 for the --stdout timing, BENCH_DIR,
#   SECONDS_EACH=20, CLIENTS=256). Installs wrk and nginx when missing. The service's loads run twice:
#   the same query again and again (answered from its memory of recent queries), and each query new.
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh" build/release "$@"
cli="$build/bin/padwright-cli"
[ -x "$cli" ] || { echo "build padwright-cli first (cmake --build $build)"; exit 1; }
need_time
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || command -v "/usr/sbin/$tool" >/dev/null ||
    flock /tmp/apt.lock sudo -n apt-get install -y -qq --no-install-recommends "$tool" >/dev/null 2>&1 ||
    flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
seconds=${SECONDS_EACH:-20}
clients=${CLIENTS:-256}
cores=$(nproc)
export SOURCE_DATE_EPOCH=315532800 # as the service stamps its files: the same bytes for nginx
plain_q='a.txt?size=1MiB&line=Hello%20World!'
pdf_q='r.pdf?size=10MiB&line=Hello%20World!'

# The same files for nginx, from the page cache.
mkdir -p "$work/www" "$work/nginx"
"$cli" -f "$work/www" -s 1MiB --line 'Hello World!' a.txt >/dev/null 2>&1
"$cli" -f "$work/www" -s 10MiB --line 'Hello World!' r.pdf >/dev/null 2>&1
cat "$work/www/"* >/dev/null
chmod 755 "$work"
cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un);
worker_processes $cores;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:18081; root $work/www; }
}
CONF
"$nginx_bin" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log"
"$cli" serve --listen 127.0.0.1:18080 -j "$cores" 2>"$work/serve.log" &
serve_pid=$!
trap 'kill "$serve_pid" 2>/dev/null; kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null; [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"' EXIT
sleep 1

# Each request a name of its own (n1_7-a.txt), so that no answer comes from the service's memory of
# recent queries: the cost of making every file anew.
cat >"$work/new.lua" <<'LUA'
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", (wrk.path:gsub("^/", string.format("/n%d_%d-", id, n))))
end
LUA

# load URL [wrk options]: "requests/s MiB/s failed" of wrk's run.
load() {
  local out rps mib failed
  out=$(wrk -t "$cores" -c "$clients" -d "${seconds}s" --timeout 30s "${@:2}" "$1")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  mib=$(awk '/Transfer\/sec/ {v=$2; if (v ~ /GB/) {sub(/GB/,"",v); v*=1024} else if (v ~ /KB/) {sub(/KB/,"",v); v/=1024} else sub(/MB/,"",v); printf "%.0f", v}' <<<"$out")
  failed=$(awk '/Non-2xx/ {n+=$NF} /Socket errors/ {gsub(/,/,""); n+=$4+$6+$8+$10} END {print n+0}' <<<"$out")
  echo "$rps $mib $failed"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }

read -r nginx_plain nginx_plain_mib nginx_plain_fail <<<"$(load "http://127.0.0.1:18081/a.txt")"
read -r serve_plain serve_plain_mib serve_plain_fail <<<"$(load "http://127.0.0.1:18080/$plain_q")"
read -r nginx_pdf nginx_pdf_mib nginx_pdf_fail <<<"$(load "http://127.0.0.1:18081/r.pdf")"
read -r serve_pdf serve_pdf_mib serve_pdf_fail <<<"$(load "http://127.0.0.1:18080/$pdf_q")"
read -r new_plain new_plain_mib new_plain_fail <<<"$(load "http://127.0.0.1:18080/$plain_q" -s "$work/new.lua")"
read -r new_pdf new_pdf_mib new_pdf_fail <<<"$(load "http://127.0.0.1:18080/$pdf_q" -s "$work/new.lua")"
rss=$(awk '/VmHWM/ {print $2}' "/proc/$serve_pid/status")

# Files per second of .pdf into a folder with -j of the cores.
names=$(seq -f 'r%g.pdf' 1 $((cores * 8)) | tr '\n' ' ')
out="$work/out"
clear_output() { rm -rf "$out"; }
read -r folder_t _ _ <<<"$(wall_clock=ms measure "'$cli' -f '$out' -j $cores -s 10MiB --line 'Hello World!' $names >/dev/null")"
folder_pdf=$(awk -v t="$folder_t" -v n=$((cores * 8)) 'BEGIN{printf "%.1f", n / t}')
read -r stdout_t _ stdout_m <<<"$(measure "'$cli' --stdout -s 1GiB --line 'Hello World!' a.txt >/dev/null")"
read -r dir_t _ dir_m <<<"$(measure "'$cli' -f '$out' -s 1GiB --line 'Hello World!' a.txt")"

printf '%-34s %12s %10s %8s\n' "$clients clients, ${seconds} s each" "requests/s" "MiB/s" "failed"
printf '%-34s %12s %10s %8s\n' "nginx, 1 MiB plain file" "$nginx_plain" "$nginx_plain_mib" "$nginx_plain_fail"
printf '%-34s %12s %10s %8s\n' "serve, 1 MiB plain file" "$serve_plain" "$serve_plain_mib" "$serve_plain_fail"
printf '%-34s %12s %10s %8s\n' "nginx, 10 MiB .pdf" "$nginx_pdf" "$nginx_pdf_mib" "$nginx_pdf_fail"
printf '%-34s %12s %10s %8s\n' "serve, 10 MiB .pdf" "$serve_pdf" "$serve_pdf_mib" "$serve_pdf_fail"
printf '%-34s %12s %10s %8s\n' "serve, 1 MiB plain, each query new" "$new_plain" "$new_plain_mib" "$new_plain_fail"
printf '%-34s %12s %10s %8s\n' "serve, 10 MiB .pdf, each query new" "$new_pdf" "$new_pdf_mib" "$new_pdf_fail"
printf '%-34s %12s\n' "folder, 10 MiB .pdf, -j $cores (files/s)" "$folder_pdf"
echo "serve plain: $(ratio "$serve_plain" "$nginx_plain")x nginx (goal >= 0.5)"
echo "serve .pdf: $(ratio "$serve_pdf" "$folder_pdf")x the folder (goal >= 1); each query new: $(ratio "$new_pdf" "$folder_pdf")x"
echo "serve peak RSS: $((rss / 1024)) MiB (goal < 256)"
echo "--stdout 1 GiB of lines: ${stdout_t} s, folder ${dir_t} s: $(ratio "$stdout_t" "$dir_t")x (goal <= 1.2)"
