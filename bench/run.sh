#!/usr/bin/env bash
# Load benchmark (not a test): requests per second of the mobile home page against a static file of
# the same size, both served by velmora-server on a fresh demo installation, measured with wrk.
# Usage: bench/run.sh [BUILD_DIR] [DURATION_SECONDS] [CONNECTIONS]   (defaults: build 10 8)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
duration="${2:-10}"
connections="${3:-8}"
server="$build/server/velmora-server"
command -v wrk >/dev/null || { echo "wrk is missing: scripts/install-deps.sh installs it"; exit 1; }
[[ -x "$server" ]] || { echo "no $server: build the velmora-server, velmora and wap targets first"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --init-demo "$work/demo" >/dev/null
# The request log goes to a file so that writing it costs the same for both measurements.
"$server" --root "$work/demo" --listen 127.0.0.1:0 --log "$work/server.log" >"$work/server.out" &
server_pid=$!
for _ in $(seq 1 600); do grep -q "http://" "$work/server.out" 2>/dev/null && break; sleep 0.1; done
base="$(grep -o 'http://[0-9.:]*' "$work/server.out" | head -1)"
[[ -n "$base" ]] || { echo "the server did not start"; exit 1; }

page="/wap/index.asp?userid=3&username=anna&siteid=1"
accept="Accept: application/vnd.wap.xhtml+xml,text/html"
# The static file is the page's own answer, so both carry the same bytes.
curl -sf -H "$accept" "$base$page" -o "$work/demo/www/bench-static.html"
bytes="$(stat -c %s "$work/demo/www/bench-static.html")"

measure() {
  wrk -t2 -c"$connections" -d"${duration}s" -H "$accept" "$base$1" | awk '/Requests\/sec/ { print $2 }'
}
# A short warm-up, then the two measurements.
wrk -t1 -c2 -d2s -H "$accept" "$base$page" >/dev/null
page_rps="$(measure "$page")"
static_rps="$(measure /bench-static.html)"
ratio="$(awk -v p="$page_rps" -v s="$static_rps" 'BEGIN { printf "%.1f", s / p }')"

cat <<RESULT
velmora-server, $(nproc) cores, wrk -t2 -c$connections -d${duration}s, $bytes bytes per answer
  mobile home page  $page   $page_rps requests/s
  static file       /bench-static.html                              $static_rps requests/s
  the static file is served $ratio times as fast as the page
RESULT
