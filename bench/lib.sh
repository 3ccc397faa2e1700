# Shared by the benchmark scripts (sourced, not run).

# The address a velmora-server wrote to its output file OUT once it serves; "" when it did not
# within a minute.
wait_for_base() {
  for _ in $(seq 1 600); do grep -q "http://" "$1" 2>/dev/null && break; sleep 0.1; done
  grep -o 'http://[0-9.:]*' "$1" | head -1
}
