#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree (dpkg-buildpackage -us -uc -b, with the
# RelWithDebInfo flags and every core), checks it with lintian (no errors), looks at its contents,
# unpacks it into a temporary root, runs the maintainer scripts' checks there, and serves a demo
# installation with the installed server until it answers a page.
# Skipped (exit 77) where dpkg-buildpackage or lintian is missing (scripts/install-deps.sh --package).
# Usage: tests/package/run.sh
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dpkg-buildpackage lintian dpkg-deb dh; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh --package)"; exit 77; }
done
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy without build folders: the package builds next to it, and the tree stays clean.
mkdir "$work/src"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$source_dir" && xargs -0 cp --parents -t "$work/src" 2>/dev/null) || true
[[ -f "$work/src/debian/control" ]] || fail "the tree was not copied"
# The compiler cache serves the same sources wherever the copy lies.
export CCACHE_BASEDIR="$work/src"
export DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck"
(cd "$work/src" && dpkg-buildpackage -us -uc -b) >"$work/build.out" 2>&1 ||
  { tail -40 "$work/build.out" >&2; fail "dpkg-buildpackage"; }
deb=$(ls "$work"/velmora_*.deb 2>/dev/null | grep -v dbgsym | head -1)
[[ -f "$deb" ]] || fail "no package built"
changes=$(ls "$work"/velmora_*.changes | head -1)

# lintian: errors fail; warnings are shown.
lintian --tag-display-limit 0 "$changes" >"$work/lintian.out" 2>&1 || true
cat "$work/lintian.out"
if grep -q '^E:' "$work/lintian.out"; then fail "lintian reports errors"; fi

# The files in Debian's places.
dpkg-deb -c "$deb" >"$work/contents"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in ./usr/bin/velmora-server ./usr/bin/velmora-createdb "./usr/lib/$arch/velmora/libvelmora.so" \
         "./usr/lib/$arch/velmora/libwap.so" ./usr/share/velmora/demo/www/Login.asp \
         ./usr/share/man/man8/velmora-server.8.gz ./lib/systemd/system/velmora.service \
         ./lib/systemd/system/velmora-backup.service ./lib/systemd/system/velmora-backup.timer \
         ./usr/lib/sysusers.d/velmora.conf ./etc/logrotate.d/velmora ./etc/velmora/velmora.conf \
         ./usr/share/doc/velmora/copyright; do
  grep -q " $f\$" "$work/contents" || fail "not in the package: $f"
done
# Configuration files are conffiles: an upgrade never overwrites one the operator changed.
dpkg-deb -e "$deb" "$work/control"
for f in /etc/velmora/velmora.conf /etc/logrotate.d/velmora; do
  grep -qx "$f" "$work/control/conffiles" || fail "not a conffile: $f"
done
grep -q "adduser --system" "$work/control/postinst" || fail "postinst makes no system user"
sh -n "$work/control/postinst" || fail "postinst is no shell script"
sh -n "$work/control/postrm" || fail "postrm is no shell script"
dpkg-deb -f "$deb" Depends | grep -q "adduser" || fail "no dependency on adduser"

# The unit, as installed: notify protocol, the installed paths.
dpkg-deb -x "$deb" "$work/root"
unit="$work/root/lib/systemd/system/velmora.service"
grep -qx "Type=notify" "$unit" || fail "the unit is not Type=notify"
grep -q "^ExecStart=/usr/bin/velmora-server --config /etc/velmora/velmora.conf" "$unit" || fail "ExecStart"
grep -qx "ExecStart=/usr/bin/velmora-server --config /etc/velmora/velmora.conf --run-backup" \
  "$work/root/lib/systemd/system/velmora-backup.service" || fail "the backup unit's ExecStart"

# The installed server on a demo installation: it finds its libraries and pages beside itself,
# below the root the package was unpacked into as they would be below /.
server="$work/root/usr/bin/velmora-server"
"$server" --init-demo "$work/demo" >/dev/null 2>"$work/init.err" ||
  { cat "$work/init.err" >&2; fail "--init-demo with the installed server"; }
# The nightly backup once, as the backup timer runs it.
"$server" --root "$work/demo" --run-backup >"$work/backup.out" 2>&1 ||
  { cat "$work/backup.out" >&2; fail "--run-backup with the installed server"; }
ls "$work/demo/backups"/velmora-*.tar.gz >/dev/null 2>&1 || fail "--run-backup wrote no archive"
"$server" --root "$work/demo" --listen 127.0.0.1:0 --log "$work/server.log" >"$work/server.out" 2>&1 &
pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's#.*http://127.0.0.1:\([0-9]*\)/.*#\1#p' "$work/server.out" | head -1)
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || { cat "$work/server.out" >&2; fail "the installed server did not start"; }
page=$(curl -fsS "http://127.0.0.1:$port/wap/index.asp?userid=3&username=anna" | head -c 4000) ||
  { tail -20 "$work/server.log" >&2; fail "no page from the installed server"; }
[[ "$page" == *"<"* ]] || fail "the page is empty"
[[ $(curl -fsS "http://127.0.0.1:$port/healthz") == "ok" ]] || fail "/healthz"
kill "$pid"
wait "$pid" || fail "the installed server did not stop cleanly"
pid=
echo "package OK: $(basename "$deb")"
