#!/usr/bin/env bash
# Load check (not a test, not a benchmark of speed): many connections against the mobile home page
# for a while, then the server's own log and the database say whether every request was answered
# 200 and counted once. Every visit of that page adds one to the member's visit counter, so the
# counter must rise by exactly the number of 200 answers the server logged (the log holds also the
# answers that were still under way when wrk stopped counting).
# Usage: bench/load.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]   (defaults: build 20 256)
# Exit status 0 when every answer was 200 and the counter matches, else 1.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
duration="${2:-20}"
connections="${3:-256}"
server="$build/server/velmora-server"
command -v wrk >/dev/null || { echo "wrk is missing: scripts/install-deps.sh installs it"; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing: scripts/install-deps.sh installs it"; exit 1; }
[[ -x "$server" ]] || { echo "no $server: build the velmora-server, velmora and wap targets first"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-load-XXXXXX")"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

"$server" --init-demo "$work/demo" >/dev/null
"$server" --root "$work/demo" --listen 127.0.0.1:0 --log "$work/server.log" >"$work/server.out" &
server_pid=$!
base="$(wait_for_base "$work/server.out")"
[[ -n "$base" ]] || { echo "velmora-server did not start"; exit 1; }

page="/wap/index.asp?userid=3&username=anna&siteid=1"
counter() { sqlite3 "$work/demo/data/velmora.db" "select counter from wap_setting where userid=3"; }
before="$(counter)"
wrk -t2 -c"$connections" -d"${duration}s" --timeout 30s "$base$page" | tee "$work/wrk.out"
# SIGTERM lets the requests still under way finish and be logged before the server ends.
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=""
after="$(counter)"

target="\"GET $page\""
ok="$(grep -F "$target 200 " "$work/server.log" | wc -l)"
other="$(grep -F "$target " "$work/server.log" | grep -vF "$target 200 " | wc -l || true)"
errors="$(grep -c ' error ' "$work/server.log" || true)"
echo "answers logged: $ok with 200, $other with another status; $errors error lines"
echo "visit counter: $before -> $after (+$((after - before)))"
if [[ "$other" -eq 0 && $((after - before)) -eq "$ok" ]]; then
  echo "OK: every answer 200, every one counted once"
else
  echo "FAILED"; grep ' error ' "$work/server.log" | head -5; exit 1
fi
