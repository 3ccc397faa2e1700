#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses the installed files as an operator would: the
# installed server, with the installed configuration, creates the demo installation, checks it, serves
# the mobile home page on a free port, reopens its log on SIGHUP and stops on SIGTERM. The systemd unit
# is verified where systemd-analyze exists.
# Usage: tests/install/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [[ -f "$work/velmora.log" ]] && tail -20 "$work/velmora.log" >&2; exit 1; }

root="$work/root"
DESTDIR="$root" cmake --install "$build" >"$work/install.out" || fail "cmake --install: $(cat "$work/install.out")"
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
server="$root$prefix/bin/velmora-server"
createdb="$root$prefix/bin/velmora-createdb"
[[ -x "$server" && -x "$createdb" ]] || fail "programs not installed under $root$prefix/bin"

default_conf=$("$server" --help | sed -n 's/^ *(default: \(.*\))$/\1/p')
[[ -n "$default_conf" ]] || fail "--help names no default configuration"
conf="$root$default_conf"
[[ -f "$conf" ]] || fail "no installed configuration at $conf"
for f in "lib/systemd/system/velmora.service" "lib/sysusers.d/velmora.conf" "share/man/man8/velmora-server.8" \
         "share/velmora/demo/www/Login.asp" "share/doc/velmora/install.md"; do
  [[ -e "$root$prefix/$f" ]] || fail "not installed: $prefix/$f"
done
[[ -n $(find "$root$prefix" -name libvelmora.so -path '*/velmora/*') ]] || fail "libvelmora.so not installed"
[[ -n $(find "$root" -path '*/logrotate.d/velmora') ]] || fail "logrotate snippet not installed"
if command -v man >/dev/null; then
  man -l "$root$prefix/share/man/man8/velmora-server.8" 2>&1 | grep -q -- "--check-config" || fail "manual page"
fi

if command -v systemd-analyze >/dev/null; then
  # The unit names the installed programs by their final paths; verify a copy that points into DESTDIR.
  unit="$work/velmora.service"
  sed "s#$prefix/bin/#$root$prefix/bin/#g" "$root$prefix/lib/systemd/system/velmora.service" >"$unit"
  SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$unit" >"$work/verify.out" 2>&1 \
    || fail "systemd-analyze verify: $(cat "$work/verify.out")"
  if grep -v "not found\|Failed to\|No such file" "$work/verify.out" | grep -q "velmora.service"; then
    fail "systemd-analyze verify: $(cat "$work/verify.out")"
  fi
fi

"$server" --config "$conf" --init-demo "$work/var" >/dev/null || fail "--init-demo with the installed configuration"
"$server" --config "$conf" --check-config >/dev/null || fail "--check-config"
[[ $("$createdb" --version "$work/var/data/velmora.db") =~ ^[0-9]+$ ]] || fail "velmora-createdb --version"

"$server" --config "$conf" --listen 127.0.0.1:0 --log "$work/velmora.log" >"$work/server.out" 2>&1 &
pid=$!
port=
for _ in $(seq 1 300); do
  port=$(sed -n 's#.*http://127.0.0.1:\([0-9]*\)/.*#\1#p' "$work/server.out" | head -1)
  [[ -n "$port" ]] && break
  kill -0 "$pid" 2>/dev/null || fail "the server stopped: $(cat "$work/server.out")"
  sleep 0.1
done
[[ -n "$port" ]] || fail "the server named no port"
page=$(curl -s -o "$work/page" -w '%{http_code}' "http://127.0.0.1:$port/wap/index.asp?userid=3&username=anna&siteid=1")
[[ "$page" == 200 ]] || fail "mobile home page answered $page"
grep -q "anna" "$work/page" || fail "mobile home page without the member"

mv "$work/velmora.log" "$work/velmora.log.1"
kill -HUP "$pid"
for _ in $(seq 1 50); do [[ -f "$work/velmora.log" ]] && break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null || fail "SIGHUP stopped the server"
curl -s -o /dev/null "http://127.0.0.1:$port/downloadfile/readme.txt"
for _ in $(seq 1 50); do grep -q "readme.txt" "$work/velmora.log" 2>/dev/null && break; sleep 0.1; done
grep -q "readme.txt" "$work/velmora.log" 2>/dev/null || fail "after SIGHUP the log is not written to the new file"

kill -TERM "$pid"
wait "$pid" || fail "the server exited non-zero on SIGTERM"
pid=
echo "install test passed"
