#!/usr/bin/env bash
# Load script (not a test): one member's page that loops, asked for by 60 clients at once for the
# whole run, while a logged-in member's control-panel home page (index.asp) is fetched once a
# second. Prints every panel answer's time and, at the end, the slowest; the goal is every panel
# answer within 0.5 s. Each looping client asks again as soon as it is answered (after a 503 it
# first waits the seconds Retry-After names, as a client should; VELMORA_BENCH_IGNORE_RETRY_AFTER=1
# asks again at once instead).
# Usage: bench/fair_workers.sh [BUILD_DIR] [SECONDS] [CLIENTS] [-- SERVER_OPTIONS...]
#        (defaults: build 30 60; e.g. -- --threads 8 for the page workers of a 2-core machine)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
duration="${2:-30}"
clients="${3:-60}"
shift $(($# < 3 ? $# : 3))
[[ "${1:-}" == "--" ]] && shift
server="$build/server/velmora-server"
[[ -x "$server" ]] || { echo "no $server: build the velmora-server, velmora and wap targets first"; exit 1; }
command -v curl >/dev/null || { echo "curl is missing"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-fair-XXXXXX")"
server_pid=""
loop_pids=()
cleanup() {
  for pid in "${loop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n "$server_pid" ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --init-demo "$work/demo" >/dev/null
mkdir -p "$work/demo/www/Home/anna"
printf '%s' '<%@ LANGUAGE="JScript" %><% while (true) {} %>' >"$work/demo/www/Home/anna/loop.asp"
"$server" --root "$work/demo" --listen 127.0.0.1:0 --log "$work/server.log" "$@" >"$work/server.out" &
server_pid=$!
base="$(wait_for_base "$work/server.out")"
[[ -n "$base" ]] || { echo "velmora-server did not start"; cat "$work/server.out"; exit 1; }
grep -m1 "page workers" "$work/server.log" | sed 's/^[^ ]* info //'

# One login as the demo member through the panel's login form (its request token sent back when
# the form carries one); the panel's home page then answers as logged in.
jar="$work/cookies"
login_form="$(curl -sf -c "$jar" -b "$jar" "$base/Login.asp")"
login_token="$(grep -o 'name="csrf_token" value="[^"]*"' <<<"$login_form" | sed 's/.*value="//; s/"$//' || true)"
curl -sf -c "$jar" -b "$jar" -o /dev/null --data-urlencode "username=anna" --data-urlencode "password=anna123" \
  ${login_token:+--data-urlencode "csrf_token=$login_token"} "$base/Login.asp"
cookie="$(awk '$6 == "VELMORA_SESSION" { print $6 "=" $7 }' "$jar" | tail -1)"
[[ -n "$cookie" ]] || { echo "the login gave no session cookie"; exit 1; }
curl -sf -H "Cookie: $cookie" "$base/index.asp" | grep -q 'id="welcome"' ||
  { echo "the panel page did not answer as logged in"; exit 1; }
panel_before="$(curl -s -o /dev/null -w '%{time_total}' -H "Cookie: $cookie" "$base/index.asp")"
echo "panel home page before the loops: ${panel_before}s"

end=$((SECONDS + duration + 2))
mkdir -p "$work/statuses"
for i in $(seq 1 "$clients"); do
  (
    while ((SECONDS < end)); do
      status="$(curl -s -o /dev/null -D "$work/statuses/head-$i" -w '%{http_code}' --max-time 60 "$base/Home/anna/loop.asp" || true)"
      echo "$status" >>"$work/statuses/$i"
      if [[ "$status" == 503 && "${VELMORA_BENCH_IGNORE_RETRY_AFTER:-}" != 1 ]]; then
        wait_s="$(tr -d '\r' <"$work/statuses/head-$i" | awk -F': ' 'tolower($1) == "retry-after" { print $2 }')"
        sleep "${wait_s:-1}"
      fi
    done
  ) &
  loop_pids+=($!)
done
sleep 1

echo "panel home page while $clients clients ask for a looping member page:"
slowest=0
late=0
for t in $(seq 1 "$duration"); do
  started=$(date +%s.%N)
  answer="$(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 60 -H "Cookie: $cookie" "$base/index.asp")"
  read -r status took <<<"$answer"
  printf '  %2ds  %s  %ss\n' "$t" "$status" "$took"
  if awk -v a="$took" -v b="$slowest" 'BEGIN { exit !(a > b) }'; then slowest="$took"; fi
  if [[ "$status" != 200 ]] || awk -v a="$took" 'BEGIN { exit !(a > 0.5) }'; then late=$((late + 1)); fi
  rest="$(awk -v s="$started" -v n="$(date +%s.%N)" 'BEGIN { r = 1 - (n - s); print (r > 0 ? r : 0) }')"
  sleep "$rest"
done
for pid in "${loop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${loop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
loop_pids=()

echo "looping page's answers: $(cat "$work"/statuses/[0-9]* 2>/dev/null | sort | uniq -c | awk '{ printf "%s %s, ", $1, $2 }' | sed 's/, $//')"
grep -m1 "ran into the page time limit" "$work/server.log" | sed 's/^[^ ]* error /log: /' || true
echo "slowest panel answer: ${slowest}s; answers over 0.5 s or not 200: $late of $duration"
