#!/usr/bin/env bash
# Scaling benchmark (not a test): the mobile home page (/wap/index.asp, the wap library on SQLite)
# with velmora-server pinned to 1, 2, 4 and 8 CPUs in turn (its event loops and page threads follow
# the CPUs it may use) and wrk on the CPUs left over; prints requests per second, the answers that
# were not 2xx or 3xx (wrk's count), the server's CPU time per request and the ratio to the figure
# at 2 CPUs. Counts of CPUs beyond what leaves wrk at least two CPUs are skipped.
# Usage: bench/scaling.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]   (defaults: build 10 256)
# With too few connections the 8-CPU figure measures the wait for wrk, not the server: at 64 the
# server was a third idle at 8 CPUs.
# VELMORA_BENCH_SCALING_CPUS sets the counts to measure ("1 2 4 8").
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
duration="${2:-10}"
connections="${3:-256}"
counts="${VELMORA_BENCH_SCALING_CPUS:-1 2 4 8}"
server="$build/server/velmora-server"
command -v wrk >/dev/null || { echo "wrk is missing: scripts/install-deps.sh installs it"; exit 1; }
[[ -x "$server" ]] || { echo "no $server: build the velmora-server, velmora and wap targets first"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-scaling-XXXXXX")"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

cpus=()
mapfile -t cpus < <(usable_cpu_list)
"$server" --init-demo "$work/demo" >/dev/null
page="/wap/index.asp?userid=3&username=anna&siteid=1"
ticks="$(getconf CLK_TCK)"
# The server's CPU time so far (user and system), in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

echo "mobile home page, $connections connections, ${duration} s each; ${#cpus[@]} usable CPUs"
printf '%-6s %-12s %-10s %-12s %-10s %s\n' "CPUs" "requests/s" "not 2xx" "CPU µs/req" "of 2 CPUs" "wrk on"
two=""
for n in $counts; do
  if ((n + 2 > ${#cpus[@]})); then echo "$n CPUs: skipped (leaves wrk fewer than 2 of ${#cpus[@]})"; continue; fi
  server_cpus="$(IFS=,; echo "${cpus[*]:0:n}")"
  wrk_cpus="$(IFS=,; echo "${cpus[*]:n}")"
  wrk_count=$((${#cpus[@]} - n))
  threads=$((wrk_count > 8 ? 8 : wrk_count))
  rm -f "$work/server.out"
  taskset -c "$server_cpus" "$server" --root "$work/demo" --listen 127.0.0.1:0 --log "$work/server.log" >"$work/server.out" &
  server_pid=$!
  base="$(wait_for_base "$work/server.out")"
  [[ -n "$base" ]] || { echo "velmora-server did not start"; exit 1; }
  taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d2s "$base$page" >/dev/null
  before="$(cpu_ticks "$server_pid")"
  out="$(taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d"${duration}s" "$base$page")"
  after="$(cpu_ticks "$server_pid")"
  kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
  rate="$(awk '/^Requests\/sec/ {printf "%d", $2}' <<<"$out")"
  total="$(awk '/requests in/ {print $1}' <<<"$out")"
  bad="$(awk '/Non-2xx/ {print $5}' <<<"$out")"
  per=$(( total > 0 ? (after - before) * 1000000 / ticks / total : 0 ))
  [[ "$n" == 2 ]] && two="$rate"
  ratio="-"
  [[ -n "$two" && "$two" -gt 0 ]] && ratio="$(awk -v a="$rate" -v b="$two" 'BEGIN {printf "%.2f", a / b}')"
  printf '%-6s %-12s %-10s %-12s %-10s %s\n' "$n" "$rate" "${bad:-0}" "$per" "$ratio" "$wrk_cpus"
done
[[ -n "$two" ]] || echo "(no figure at 2 CPUs: the ratios are missing)"
