#!/usr/bin/env bash
# Builds the server, creates the demo installation on first use and serves it on 127.0.0.1:PORT.
# Usage: scripts/run-demo.sh [DIR] [PORT]   (or PORT=N scripts/run-demo.sh; default DIR ./demo-run,
# default PORT 8080; an existing installation is never overwritten)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-$PWD/demo-run}"
port="${2:-${PORT:-8080}}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "run-demo.sh: \"$port\" is no port number (1 to 65535)" >&2
  exit 2
fi
# The port is checked first, so that a port in use costs no build and prints no banner.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "run-demo.sh: port $port on 127.0.0.1 is in use; choose another: scripts/run-demo.sh DIR PORT" >&2
  exit 1
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velmora-server velmora wap
if [[ ! -e "$dir/velmora.conf" ]]; then
  build/server/velmora-server --init-demo "$dir"
else
  echo "using the existing installation in $dir"
fi
cat <<MSG

Open in a browser (accounts and passwords: docs/demo.md):
  control panel   http://127.0.0.1:$port/Login.asp            (admin / admin123, anna / anna123)
  member site     http://127.0.0.1:$port/Home/anna/
  mobile site     http://127.0.0.1:$port/wap/index.asp?userid=3&username=anna&siteid=1
Stop with Ctrl-C. Database: $dir/data/velmora.db

MSG
exec build/server/velmora-server --root "$dir" --listen "127.0.0.1:$port"
