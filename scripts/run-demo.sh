#!/usr/bin/env bash
# Builds the server, creates the demo installation on first use and serves it on 127.0.0.1:8080.
# Usage: scripts/run-demo.sh [DIR]   (default DIR: ./demo-run; an existing installation is never overwritten)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velmora-server velmora wap
dir="${1:-$PWD/demo-run}"
if [[ ! -e "$dir/velmora.conf" ]]; then
  build/server/velmora-server --init-demo "$dir"
else
  echo "using the existing installation in $dir"
fi
cat <<MSG

Open in a browser (accounts and passwords: docs/demo.md):
  control panel   http://127.0.0.1:8080/Login.asp            (admin / admin123, anna / anna123)
  member site     http://127.0.0.1:8080/Home/anna/           (after "generate site" in the control panel)
  mobile site     http://127.0.0.1:8080/wap/index.asp?userid=3&username=anna&siteid=1
Stop with Ctrl-C. Database: $dir/data/velmora.db

MSG
exec build/server/velmora-server --root "$dir" --listen 127.0.0.1:8080
