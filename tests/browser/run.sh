#!/usr/bin/env bash
# Browser test of the demo installation with headless Chromium: logs into the control panel,
# regenerates a member's site, opens the generated site and the mobile site, binds a domain from
# the panel and opens the site at it over HTTPS, checks that script a
# member plants books nothing for an administrator who opens it, that cookies planted for the panel
# choose no account (checked in the database), walks the operator's day (a reminder mail read from a
# mail sink this script starts, the member's own renewal, the administrator acting as the member, the
# audit page; ending with a backup downloaded from the panel, the database damaged and restored from
# it), runs a member's own site (a logo uploaded on the settings page, products with pictures and a
# news item on the desktop and the mobile site, a guestbook post moderated, a template switch), and saves
# screenshots under BUILD/browser-screenshots/. Every panel page of each level is checked at 1440 and
# 390 px with axe-core (installed from npm into BUILD/browser-node/).
# Usage: tests/browser/run.sh BUILD_DIR   (exit 77: skipped, no Chromium or no node on this machine)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
server="$build/server/velmora-server"

chromium=""
for candidate in chromium chromium-browser google-chrome; do
  if command -v "$candidate" >/dev/null 2>&1; then chromium="$(command -v "$candidate")"; break; fi
done
if [[ -z "$chromium" ]] || ! command -v node >/dev/null 2>&1 || ! command -v python3 >/dev/null 2>&1; then
  echo "browser test skipped: needs chromium (scripts/install-deps.sh --browser), node and python3 (the mail sink)"
  exit 77
fi

# axe-core, the accessibility rules the test runs in every panel page, from npm into the build folder.
axe="$build/browser-node/node_modules/axe-core/axe.min.js"
if [[ ! -f "$axe" ]]; then
  mkdir -p "$build/browser-node"
  if ! npm install --prefix "$build/browser-node" --no-save --no-audit --no-fund axe-core@4 >/dev/null 2>&1 || [[ ! -f "$axe" ]]; then
    echo "browser test: cannot install the npm package axe-core into $build/browser-node"; exit 1
  fi
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-browser-XXXXXX")"
server_pid=""
sink_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [[ -n "$sink_pid" ]]; then kill -TERM "$sink_pid" 2>/dev/null || true; wait "$sink_pid" 2>/dev/null || true; fi
  # Chromium's processes may still be writing the profile just after the test ends it.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT

"$server" --init-demo "$work/demo" >/dev/null
# A page of a member's folder carrying script that tries to book money with its visitor's session.
cat >"$work/demo/www/waphome/anna/evil.htm" <<'HTML'
<html><head><title>evil</title></head><body><p>Planted page</p><script>
document.title = 'ran';
fetch('/Admin_bankadd.asp?action=save', {method: 'POST', credentials: 'include',
  headers: {'Content-Type': 'application/x-www-form-urlencoded'},
  body: 'txtMoney=7&selType=%C8%EB%D5%CB&selMember=3&txtNote=planted'});
</script></body></html>
HTML
# A member's page that tries to set cookies for the panel.
mkdir -p "$work/demo/www/Home/anna"
cat >"$work/demo/www/Home/anna/plant.asp" <<'ASP'
<%@ LANGUAGE="JScript" %><% Response.AddHeader("Set-Cookie", "userid=5; Path=/");
Response.AddHeader("Set-Cookie", "username=bob; Path=/"); %>planted
ASP
# The certificate of the member's domain that the test binds from the panel (step 4b), stored where
# ordered certificates are kept; the browser is told to accept it.
mkdir -p "$work/demo/data/certificates"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=www.anna-garden.test" \
  -addext "subjectAltName=DNS:www.anna-garden.test" -keyout "$work/demo/data/certificates/www.anna-garden.test.key" \
  -out "$work/demo/data/certificates/www.anna-garden.test.crt" 2>/dev/null
chmod 600 "$work/demo/data/certificates/www.anna-garden.test.key"
# The mail sink on a free loopback port, which the installation's mail settings name; the test runs
# the daily run itself (velmora-server --run-daily), so the server's own timer is off.
mkdir -p "$work/mail"
python3 "$here/smtp_sink.py" "$work/mail" >"$work/sink.out" &
sink_pid=$!
for _ in $(seq 1 100); do grep -q "^port " "$work/sink.out" 2>/dev/null && break; sleep 0.1; done
sink_port="$(sed -n 's/^port //p' "$work/sink.out")"
if [[ -z "$sink_port" ]]; then echo "the mail sink did not start"; exit 1; fi
sed -i "s/^mail_server = .*/mail_server = 127.0.0.1:$sink_port/" "$work/demo/velmora.conf"
printf 'daily_run = off\n' >>"$work/demo/velmora.conf"
"$server" --root "$work/demo" --listen 127.0.0.1:0 --tls-listen 127.0.0.1:0 --log "$work/server.log" >"$work/server.out" &
server_pid=$!
for _ in $(seq 1 600); do
  if grep -q "http://" "$work/server.out" 2>/dev/null; then break; fi
  sleep 0.1
done
base="$(grep -o 'http://[0-9.:]*' "$work/server.out" | head -1)"
for _ in $(seq 1 100); do grep -q "https://" "$work/server.out" && break; sleep 0.1; done
tls_port="$(grep -o 'https://[0-9.]*:[0-9]*' "$work/server.out" | head -1 | sed 's/.*://')"
if [[ -z "$base" ]]; then echo "the server did not start"; cat "$work/server.log" || true; exit 1; fi

shots="$build/browser-screenshots"
mkdir -p "$shots"
backup="$work/backup.tar.gz"
if ! node "$here/browser_test.js" "$chromium" "$base" "$shots" "$work/profile" "$backup" "$axe" "$tls_port" \
     "$server" "$work/demo" "$work/mail"; then
  echo "--- server log"; tail -n 50 "$work/server.log" || true
  exit 1
fi

# The deposit made with planted cookies was paid by the administrator (1) to anna (3), not by bob (5).
db="$work/demo/data/velmora.db"
paid="$(sqlite3 "$db" "select group_concat(m_id || ':' || b_adminid || ':' || (b_money > 0), ' ') from
  (select * from bank where b_note like 'cookie-check%' order by id); select m_money from member where id=5;")"
if [[ "$paid" != $'3:1:1 1:1:0\n0' ]]; then echo "the deposit with planted cookies was booked as [$paid]"; exit 1; fi
echo "ok   the deposit with planted cookies is booked from the administrator's own account (database)"

# The operator's day ends with a damaged database, put back from the archive the backup page gave.
db="$work/demo/data/velmora.db"
ledger() { sqlite3 "$db" "select count(*), sum(b_money) from bank; select group_concat(m_name || '=' || m_money) from member;"; }
kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
before="$(ledger)"
head -c 8192 /dev/urandom >"$db"
rm -f "$db-wal" "$db-shm"
if sqlite3 "$db" "select count(*) from member" >/dev/null 2>&1; then echo "the database was not damaged"; exit 1; fi
"$server" --restore "$work/demo" "$backup" --force >/dev/null
after="$(ledger)"
if [[ "$before" != "$after" ]]; then echo "restore lost data: before [$before] after [$after]"; exit 1; fi
echo "ok   the restore from the downloaded backup brings every booking and balance back"
"$server" --root "$work/demo" --listen 127.0.0.1:0 --log "$work/server.log" >"$work/server2.out" &
server_pid=$!
for _ in $(seq 1 600); do grep -q "http://" "$work/server2.out" 2>/dev/null && break; sleep 0.1; done
base="$(grep -o 'http://[0-9.:]*' "$work/server2.out" | head -1)"
curl -sf "$base/wap/index.asp?userid=3&username=anna&siteid=1" -o /dev/null || { echo "the restored installation does not serve"; exit 1; }
echo "ok   the restored installation serves anna's mobile site"
echo "screenshots in $shots"
