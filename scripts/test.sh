#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --browser
build=build
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-asan
  opts=(-DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON)
fi
cmake -S . -B "$build" -DVELMORA_TESTS=ON "${opts[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
skip=()
# The Debian package is built once, with the release flags: not again for the sanitizer run.
if [[ "${1:-}" == "--sanitize" ]]; then skip=(-E '^debian_package$'); fi
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${skip[@]}"
