#!/usr/bin/env bash
# Session benchmark (not a test), in one run on one machine: a page that reads and writes a session
# value, requested by 64 visitors' sessions, on velmora-server with the sessions in the database
# (an installation with conn.asp) beside velmora-server with the sessions in memory (the same web
# root without conn.asp); then a page that only reads the value, whose requests leave the
# session's row alone while it is fresh. Prints requests per second, p99 latency and the ratios.
# Usage: bench/sessions.sh [BUILD_DIR] [DURATION_SECONDS] [CONNECTIONS]   (defaults: build 10 16)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
duration="${2:-10}"
connections="${3:-16}"
sessions=64
server="$build/server/velmora-server"
command -v wrk >/dev/null || { echo "wrk is missing: scripts/install-deps.sh installs it"; exit 1; }
[[ -x "$server" ]] || { echo "no $server: build the velmora-server, velmora and wap targets first"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-sessions-XXXXXX")"
pids=""
cleanup() {
  for pid in $pids; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

page='<%@ LANGUAGE="JScript" %><% Session("n", Number(Session("n") || 0) + 1); %><%= Session("n") %>'
"$server" --init-demo "$work/db" >/dev/null
printf '%s' "$page" >"$work/db/www/bench-session.asp"
printf '%s' '<%@ LANGUAGE="JScript" %><%= Session("n") %>' >"$work/db/www/bench-session-read.asp"
cp -a "$work/db" "$work/mem"
rm "$work/mem/www/conn.asp"

# Starts a server on the installation NAME (not in a subshell, so that cleanup knows its pid).
start() {
  "$server" --root "$work/$1" --listen 127.0.0.1:0 --log "$work/$1.log" >"$work/$1.out" &
  pids="$pids $!"
}
base_of() { wait_for_base "$work/$1.out"; }
start db
start mem
db_base="$(base_of db)"
mem_base="$(base_of mem)"
[[ -n "$db_base" && -n "$mem_base" ]] || { echo "velmora-server did not start"; exit 1; }

# A wrk script that spreads the requests over the sessions of one server.
script() {
  local base="$1" lua="$work/$2.lua"
  echo "local cookies = {" >"$lua"
  for _ in $(seq 1 "$sessions"); do
    cookie="$(curl -sf -D - -o /dev/null "$base/bench-session.asp" | grep -io 'VELMORA_SESSION=[0-9a-f]*' | head -1)"
    echo "  \"$cookie\"," >>"$lua"
  done
  cat >>"$lua" <<'LUA'
}
local i = 0
request = function()
  i = i % #cookies + 1
  return wrk.format("GET", nil, { ["Cookie"] = cookies[i] })
end
LUA
  echo "$lua"
}
db_lua="$(script "$db_base" db)"
mem_lua="$(script "$mem_base" mem)"

# measure BASE LUA [PAGE] -> "requests/s p99_ms"
measure() {
  wrk -t2 -c"$connections" -d"${duration}s" --latency -s "$2" "$1/${3:-bench-session.asp}" | awk '
    /Requests\/sec/ { rps = $2 }
    /^ +99%/ { v = $2; if (v ~ /us$/) { sub(/us/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms/, "", v) }
               else if (v ~ /s$/) { sub(/s/, "", v); v *= 1000 }; p99 = v }
    END { printf "%.0f %.2f\n", rps, p99 }'
}
wrk -t1 -c2 -d2s -s "$db_lua" "$db_base/bench-session.asp" >/dev/null
wrk -t1 -c2 -d2s -s "$mem_lua" "$mem_base/bench-session.asp" >/dev/null
read -r db_rps db_p99 <<<"$(measure "$db_base" "$db_lua")"
read -r mem_rps mem_p99 <<<"$(measure "$mem_base" "$mem_lua")"
read -r db2_rps db2_p99 <<<"$(measure "$db_base" "$db_lua")"
read -r mem2_rps mem2_p99 <<<"$(measure "$mem_base" "$mem_lua")"
read -r dbr_rps dbr_p99 <<<"$(measure "$db_base" "$db_lua" bench-session-read.asp)"
read -r memr_rps memr_p99 <<<"$(measure "$mem_base" "$mem_lua" bench-session-read.asp)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
cat <<RESULT
$(nproc) cores, wrk -t2 -d${duration}s at $connections connections, $sessions sessions, twice each, alternating
                                                   requests/s   p99 ms
  sessions in the database (SQLite)                $(printf '%10s %8s' "$db_rps" "$db_p99")
  sessions in memory                               $(printf '%10s %8s' "$mem_rps" "$mem_p99")
  sessions in the database (SQLite), again         $(printf '%10s %8s' "$db2_rps" "$db2_p99")
  sessions in memory, again                        $(printf '%10s %8s' "$mem2_rps" "$mem2_p99")
ratio database / memory (requests/s)               $(ratio "$((db_rps + db2_rps))" "$((mem_rps + mem2_rps))")
a page that only reads the session value, once each
  sessions in the database (SQLite)                $(printf '%10s %8s' "$dbr_rps" "$dbr_p99")
  sessions in memory                               $(printf '%10s %8s' "$memr_rps" "$memr_p99")
ratio database / memory, reading page (requests/s) $(ratio "$dbr_rps" "$memr_rps")
RESULT
