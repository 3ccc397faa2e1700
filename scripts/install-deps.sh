#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Idempotent: packages already present are left alone; apt-get runs only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libpq-dev postgresql
  libcpp-httplib-dev libboost-dev duktape-dev media-types
  libcurl4-openssl-dev libsodium-dev libidn2-dev zlib1g-dev libssl-dev nlohmann-json3-dev libmagic-dev
  # pebble: a test-only ACME server (with pebble-challtestsrv) for the certificate tests.
  pebble
  wrk curl libxml2-utils
  # The metrics test reads /metrics with the Prometheus client library's own parser as well.
  python3-prometheus-client
)
for option in "$@"; do
  case "$option" in
    --browser) packages+=(chromium fonts-wqy-zenhei) ;;
    # The benchmark measures velmora-server beside nginx; nginx runs there unprivileged on its own config,
    # and beside PHP-FPM running the mobile home page's work on the same SQLite file.
    --bench) packages+=(nginx php8.2-fpm php8.2-sqlite3) ;;
    # The Debian package's build and checks (tests/package/run.sh).
    --package) packages+=(debhelper devscripts lintian fakeroot) ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  # RUNLEVEL=1 keeps the packages' services (nginx) from being started by the installation.
  "${sudo_cmd[@]}" env RUNLEVEL=1 apt-get install -y -qq "${missing[@]}"
fi
