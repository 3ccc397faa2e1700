# Shared by the benchmark scripts (sourced, not run).

# The address a velmora-server wrote to its output file OUT once it serves; "" when it did not
# within a minute.
wait_for_base() {
  for _ in $(seq 1 600); do grep -q "http://" "$1" 2>/dev/null && break; sleep 0.1; done
  grep -o 'http://[0-9.:]*' "$1" | head -1
}

# The CPUs this shell may use, one per line ("0-3,8" -> 0 1 2 3 8).
usable_cpu_list() {
  local mask
  mask="$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')"
  [[ -n "$mask" ]] || { seq 0 $(($(nproc) - 1)); return; }
  tr ',' '\n' <<<"$mask" | while IFS=- read -r from to; do seq "$from" "${to:-$from}"; done
}

# Servers and wrk on separate CPUs, so that the load generator does not take the servers' time:
# the first half of the usable CPUs for the servers, the second half for wrk (set
# VELMORA_BENCH_SERVER_CPUS and VELMORA_BENCH_WRK_CPUS, taskset lists, to choose others). With one
# CPU nothing is pinned. Sets server_cpus, wrk_cpus, server_cpu_count and the prefixes pin_server
# and pin_wrk (arrays to put before a command).
choose_bench_cpus() {
  local cpus=()
  mapfile -t cpus < <(usable_cpu_list)
  local half=$((${#cpus[@]} / 2))
  if ((half >= 1)); then
    server_cpus="${VELMORA_BENCH_SERVER_CPUS:-$(IFS=,; echo "${cpus[*]:0:half}")}"
    wrk_cpus="${VELMORA_BENCH_WRK_CPUS:-$(IFS=,; echo "${cpus[*]:half}")}"
    pin_server=(taskset -c "$server_cpus")
    pin_wrk=(taskset -c "$wrk_cpus")
  else
    server_cpus="${cpus[*]:-0}" wrk_cpus="$server_cpus"
    pin_server=() pin_wrk=()
  fi
  server_cpu_count=$(tr ',' '\n' <<<"$server_cpus" | wc -l)
  local wrk_cpu_count
  wrk_cpu_count=$(tr ',' '\n' <<<"$wrk_cpus" | wc -l)
  # One wrk thread per wrk CPU, two at least and eight at most.
  wrk_threads=$((wrk_cpu_count < 2 ? 2 : (wrk_cpu_count > 8 ? 8 : wrk_cpu_count)))
}
