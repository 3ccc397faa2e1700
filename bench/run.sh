#!/usr/bin/env bash
# Load benchmark (not a test), in one run on one machine: nginx serving a static file, velmora-server
# serving the same file, a page of plain text of that size, and velmora-server's mobile home page
# (the file holds the page's own answer, so every answer carries the same bytes); a logged-in
# member's control-panel home page (index.asp, with the session cookie of one login through the
# demo's login form) beside nginx serving that page's bytes; then both servers' static file at many
# connections; a member's generated page (/Home/anna/index.asp, text and its conn.asp include, answered
# from its kept bytes) beside nginx serving its bytes; nginx + PHP-FPM doing the mobile home page's
# work on the same SQLite file (bench/wap_index.php, opcache on, a persistent handle; its bytes are
# checked against the mobile page's, the visit count aside); over TLS (one self-signed ECDSA
# certificate for both servers) the static file and the mobile home page beside nginx's same bytes,
# on kept connections and on new connections with a full handshake each ("Connection: close"); the
# control-panel home page with the
# sessions of SESSIONS members at once (bench members cloned from the demo member, one login each,
# wrk's Lua script bench/rotate_cookies.lua sending their cookies in turn). Prints requests per
# second, p99 latency, the answers that were not 2xx or 3xx (wrk's count) and the ratios to nginx.
# Usage: bench/run.sh [BUILD_DIR] [DURATION_SECONDS] [CONNECTIONS] [MANY_CONNECTIONS] [SESSIONS]
#        (defaults: build 10 16 256 64). nginx comes with scripts/install-deps.sh --bench.
# With VELMORA_BENCH_POSTGRES=1 the mobile home page is also measured on a second demo installation
# whose database is a PostgreSQL server this script starts for itself (Debian's postgresql package).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
duration="${2:-10}"
connections="${3:-16}"
many="${4:-256}"
sessions="${5:-64}"
server="$build/server/velmora-server"
nginx="$(command -v nginx || echo /usr/sbin/nginx)"
command -v wrk >/dev/null || { echo "wrk is missing: scripts/install-deps.sh installs it"; exit 1; }
[[ -x "$nginx" ]] || { echo "nginx is missing: scripts/install-deps.sh --bench installs it"; exit 1; }
php_fpm="$(command -v php-fpm8.2 || echo /usr/sbin/php-fpm8.2)"
[[ -x "$php_fpm" ]] || { echo "php-fpm8.2 is missing: scripts/install-deps.sh --bench installs it"; exit 1; }
[[ -x "$server" ]] || { echo "no $server: build the velmora-server, velmora and wap targets first"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")"
chmod 755 "$work"
server_pid=""
nginx_pid=""
pg_server_pid=""
php_pid=""
pg_server=""
pgbin=/usr/lib/postgresql/15/bin
as_unprivileged() {
  if [[ $(id -u) -eq 0 ]]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}
cleanup() {
  if [[ -n "$pg_server" ]]; then as_unprivileged "$pgbin/pg_ctl" -D "$work/pg/data" -m fast stop >/dev/null 2>&1 || true; fi
  for pid in $server_pid $nginx_pid $pg_server_pid $php_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
choose_bench_cpus

"$server" --init-demo "$work/demo" >/dev/null
# The one certificate both servers use over TLS (the key readable by velmora-server's user only; a
# copy in nginx's folder for its unprivileged workers).
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 -subj "/CN=bench.velmora.test" \
  -addext "subjectAltName=DNS:bench.velmora.test" -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null
chmod 600 "$work/tls.key"
printf 'tls_certificate = %s\ntls_key = %s\n' "$work/tls.crt" "$work/tls.key" >>"$work/demo/velmora.conf"
# Members for the panel page with many sessions: bench1..benchN, copies of the demo member (its
# password, term and settings), each logged in once below.
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing: scripts/install-deps.sh installs it"; exit 1; }
sqlite3 "$work/demo/data/velmora.db" "insert into member (m_name, m_password, m_level, m_regdate, m_expire, m_lock,
  m_money, m_webprice, m_AgentName, shuju, pifu) select 'bench' || n.v, m_password, m_level, m_regdate, m_expire, 0,
  m_money, m_webprice, m_AgentName, shuju, pifu from member, (with recursive c(v) as (select 1 union all
  select v + 1 from c where v < $sessions) select v from c) n where m_name = '${VELMORA_BENCH_PANEL_USER:-anna}'"
# Both servers write an access log to a file, so that logging costs the same for both.
"${pin_server[@]}" "$server" --root "$work/demo" --listen 127.0.0.1:0 --tls-listen 127.0.0.1:0 --log "$work/server.log" >"$work/server.out" &
server_pid=$!
base="$(wait_for_base "$work/server.out")"
[[ -n "$base" ]] || { echo "velmora-server did not start"; exit 1; }
for _ in $(seq 1 100); do grep -q "https://" "$work/server.out" && break; sleep 0.1; done
tls_base="$(grep -o 'https://[0-9.]*:[0-9]*' "$work/server.out" | head -1)"
[[ -n "$tls_base" ]] || { echo "velmora-server did not listen for HTTPS"; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
pg_base=""
if [[ "${VELMORA_BENCH_POSTGRES:-}" == 1 ]]; then
  # A throwaway PostgreSQL server (as an unprivileged user when run by root), the demo on it, and a
  # second velmora-server serving that demo.
  mkdir -p "$work/pg"
  echo velmora >"$work/pg/password"
  [[ $(id -u) -eq 0 ]] && chown -R nobody:nogroup "$work/pg"
  as_unprivileged "$pgbin/initdb" -D "$work/pg/data" -U velmora --pwfile="$work/pg/password" -A scram-sha-256 >/dev/null
  pg_port="$(free_port)"
  as_unprivileged "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
    -o "-p $pg_port -k $work/pg -c listen_addresses=127.0.0.1 -c max_connections=300" start >/dev/null
  pg_server=1
  PGPASSWORD=velmora createdb -h 127.0.0.1 -p "$pg_port" -U velmora velmora_bench
  "$server" --init-demo "$work/demo-pg" --database "postgresql://velmora:velmora@127.0.0.1:$pg_port/velmora_bench" >/dev/null
  "${pin_server[@]}" "$server" --root "$work/demo-pg" --listen 127.0.0.1:0 --log "$work/server-pg.log" >"$work/server-pg.out" &
  pg_server_pid=$!
  pg_base="$(wait_for_base "$work/server-pg.out")"
  [[ -n "$pg_base" ]] || { echo "velmora-server on PostgreSQL did not start"; exit 1; }
fi

page="/wap/index.asp?userid=3&username=anna&siteid=1"
accept="Accept: application/vnd.wap.xhtml+xml,text/html"
curl -sf -H "$accept" "$base$page" -o "$work/demo/www/bench-static.html"
bytes="$(stat -c %s "$work/demo/www/bench-static.html")"
# A page of plain text of the same size (no script: the bytes, non-ASCII ones as "x"): a page of text
# only, which the front answers from its kept bytes after checking its file's stamp.
LC_ALL=C tr '\200-\377' 'x' <"$work/demo/www/bench-static.html" >"$work/demo/www/bench-text.asp"

# One login as the demo member through the control panel's login form (the form's request token
# sent back when the form carries one), then the member's panel home page with that session.
panel_page="/index.asp"
panel_user="${VELMORA_BENCH_PANEL_USER:-anna}"
panel_password="${VELMORA_BENCH_PANEL_PASSWORD:-anna123}"
# log_in NAME -> the session cookie ("VELMORA_SESSION=...") of a login through the form
log_in() {
  local jar="$work/cookies-$1" form token
  form="$(curl -sf -c "$jar" -b "$jar" "$base/Login.asp")"
  token="$(grep -o 'name="csrf_token" value="[^"]*"' <<<"$form" | sed 's/.*value="//; s/"$//' || true)"
  curl -sf -c "$jar" -b "$jar" -o /dev/null --data-urlencode "username=$1" \
    --data-urlencode "password=$panel_password" ${token:+--data-urlencode "csrf_token=$token"} "$base/Login.asp"
  awk '$6 == "VELMORA_SESSION" { print $6 "=" $7 }' "$jar" | tail -1
}
session_cookie="$(log_in "$panel_user")"
[[ -n "$session_cookie" ]] || { echo "the login as $panel_user gave no session cookie"; exit 1; }
cookie_header="Cookie: $session_cookie"
# The bench members' sessions, one cookie a line, for bench/rotate_cookies.lua; each must see its page.
: >"$work/session-cookies"
for n in $(seq 1 "$sessions"); do
  cookie="$(log_in "bench$n")"
  [[ -n "$cookie" ]] || { echo "the login as bench$n gave no session cookie"; exit 1; }
  curl -sf -H "Cookie: $cookie" "$base$panel_page" | grep -q 'id="welcome"' ||
    { echo "the panel page did not answer bench$n as logged in"; exit 1; }
  echo "$cookie" >>"$work/session-cookies"
done
curl -sf -H "$cookie_header" "$base$panel_page" -o "$work/demo/www/bench-panel.html"
grep -q 'id="welcome"' "$work/demo/www/bench-panel.html" ||
  { echo "the panel page did not answer as logged in:"; head -c 400 "$work/demo/www/bench-panel.html"; exit 1; }
panel_bytes="$(stat -c %s "$work/demo/www/bench-panel.html")"
# A member's generated page (as --init-demo generated it), and its bytes for nginx.
member_page="/Home/anna/index.asp"
curl -sf "$base$member_page" -o "$work/demo/www/bench-member.html"
member_bytes="$(stat -c %s "$work/demo/www/bench-member.html")"
chmod -R a+rX "$work/demo/www"
cp "$root/bench/wap_index.php" "$work/demo/www/bench-wap.php"
# PHP-FPM, unprivileged, as many children as nginx has workers times four (each waits on SQLite),
# writing to the demo's database file beside velmora-server.
chmod -R a+rwX "$work/demo/data"
mkdir -p "$work/php"
cat >"$work/php/php-fpm.conf" <<CONF
[global]
pid = $work/php/php-fpm.pid
error_log = $work/php/error.log
daemonize = no
[bench]
$( [[ $(id -u) -eq 0 ]] && printf 'user = nobody\ngroup = nogroup\n' )
listen = $work/php/php.sock
listen.mode = 0666
pm = static
pm.max_children = $((server_cpu_count * 4))
clear_env = no
php_admin_value[opcache.enable] = 1
php_admin_value[opcache.validate_timestamps] = 0
CONF
chmod -R a+rwX "$work/php"
# Debian's own php.ini and conf.d load opcache, PDO and pdo_sqlite.
"${pin_server[@]}" "$php_fpm" -d opcache.enable=1 -y "$work/php/php-fpm.conf" $( [[ $(id -u) -eq 0 ]] && echo -R ) &
php_pid=$!
for _ in $(seq 1 100); do [[ -S "$work/php/php.sock" ]] && break; sleep 0.1; done

# nginx: its own configuration and temporary folders, a free port, one worker per server CPU as
# velmora-server has one event loop per usable CPU; as an unprivileged user when run by root.
nginx_port="$(free_port)"
nginx_tls_port="$(free_port)"
mkdir -p "$work/nginx"
cp "$work/tls.crt" "$work/tls.key" "$work/nginx/"
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process on;
worker_processes $server_cpu_count;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include /etc/nginx/mime.types;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/demo/www;
    location ~ \.php\$ {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
      fastcgi_param VELMORA_DB $work/demo/data/velmora.db;
      fastcgi_pass unix:$work/php/php.sock;
      fastcgi_keep_conn on;
    }
  }
  server {
    listen 127.0.0.1:$nginx_tls_port ssl;
    ssl_certificate $work/nginx/tls.crt;
    ssl_certificate_key $work/nginx/tls.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_session_cache shared:TLS:10m;
    root $work/demo/www;
  }
}
CONF
chmod -R a+rwX "$work/nginx"
if [[ $(id -u) -eq 0 ]]; then
  "${pin_server[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups "$nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
else
  "${pin_server[@]}" "$nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
fi
nginx_pid=$!
nginx_base="http://127.0.0.1:$nginx_port"
for _ in $(seq 1 100); do curl -sf "$nginx_base/bench-static.html" -o /dev/null && break; sleep 0.1; done
curl -sf "$nginx_base/bench-static.html" -o /dev/null || { echo "nginx did not start:"; cat "$work/nginx/error.log"; exit 1; }
# The PHP page must answer the mobile page's bytes, the visit count (one more per request) aside.
php_page="/bench-wap.php?userid=3&username=anna&siteid=1"
count_aside() { sed 's/访问量：[0-9]*/访问量：N/'; }
curl -sf -H "$accept" "$base$page" | count_aside >"$work/mobile.expected"
curl -sf -H "$accept" "$nginx_base$php_page" | count_aside >"$work/mobile.php" ||
  { echo "the PHP page failed:"; cat "$work/php/error.log" "$work/nginx/error.log"; exit 1; }
cmp -s "$work/mobile.expected" "$work/mobile.php" ||
  { echo "the PHP page's bytes differ from the mobile page's:"; diff "$work/mobile.expected" "$work/mobile.php" | head; exit 1; }

# measure URL CONNECTIONS [HEADER] -> "requests/s p99_ms non-2xx-or-3xx"; with SCRIPT set, wrk runs
# that Lua script (the rotating cookies).
measure() {
  "${pin_wrk[@]}" wrk -t"$wrk_threads" -c"$2" -d"${duration}s" --latency -H "$accept" ${3:+-H "$3"} \
    ${SCRIPT:+-s "$SCRIPT"} "$1" | awk '
    /Requests\/sec/ { rps = $2 }
    /Non-2xx or 3xx responses/ { bad = $NF }
    /^ +99%/ { v = $2; if (v ~ /us$/) { sub(/us/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms/, "", v) }
               else if (v ~ /s$/) { sub(/s/, "", v); v *= 1000 }; p99 = v }
    END { printf "%.0f %.2f %d\n", rps, p99, bad }'
}
# A short warm-up of each (with as many connections as measured, so that every page worker process
# has compiled the page), then the measurements side by side.
for url in "$nginx_base/bench-static.html" "$base/bench-static.html" "$base/bench-text.asp" "$base$page" ${pg_base:+"$pg_base$page"} \
           "$nginx_base/bench-panel.html" "$nginx_base/bench-member.html" "$base$member_page" "$nginx_base$php_page"; do
  "${pin_wrk[@]}" wrk -t"$wrk_threads" -c"$connections" -d2s -H "$accept" "$url" >/dev/null
done
"${pin_wrk[@]}" wrk -t"$wrk_threads" -c"$connections" -d2s -H "$accept" -H "$cookie_header" "$base$panel_page" >/dev/null
VELMORA_BENCH_COOKIES="$work/session-cookies" "${pin_wrk[@]}" wrk -t"$wrk_threads" -c"$sessions" -d2s -H "$accept" \
  -s "$root/bench/rotate_cookies.lua" "$base$panel_page" >/dev/null
read -r nginx_rps nginx_p99 nginx_bad <<<"$(measure "$nginx_base/bench-static.html" "$connections")"
read -r static_rps static_p99 static_bad <<<"$(measure "$base/bench-static.html" "$connections")"
read -r text_rps text_p99 text_bad <<<"$(measure "$base/bench-text.asp" "$connections")"
read -r page_rps page_p99 page_bad <<<"$(measure "$base$page" "$connections")"
pg_rps=0 pg_p99=0 pg_bad=0
if [[ -n "$pg_base" ]]; then read -r pg_rps pg_p99 pg_bad <<<"$(measure "$pg_base$page" "$connections")"; fi
read -r nginx_panel_rps nginx_panel_p99 nginx_panel_bad <<<"$(measure "$nginx_base/bench-panel.html" "$connections")"
read -r panel_rps panel_p99 panel_bad <<<"$(measure "$base$panel_page" "$connections" "$cookie_header")"
read -r nginx_member_rps nginx_member_p99 nginx_member_bad <<<"$(measure "$nginx_base/bench-member.html" "$connections")"
read -r member_rps member_p99 member_bad <<<"$(measure "$base$member_page" "$connections")"
read -r php_rps php_p99 php_bad <<<"$(measure "$nginx_base$php_page" "$connections")"
export VELMORA_BENCH_COOKIES="$work/session-cookies"
read -r sessions_rps sessions_p99 sessions_bad <<<"$(SCRIPT="$root/bench/rotate_cookies.lua" measure "$base$panel_page" "$sessions")"
read -r nginx_many_rps nginx_many_p99 nginx_many_bad <<<"$(measure "$nginx_base/bench-static.html" "$many")"
read -r static_many_rps static_many_p99 static_many_bad <<<"$(measure "$base/bench-static.html" "$many")"
# Over TLS: kept connections, then a new connection (a full handshake) for every request.
nginx_tls="https://127.0.0.1:$nginx_tls_port"
close="Connection: close"
for url in "$nginx_tls/bench-static.html" "$tls_base/bench-static.html" "$tls_base$page"; do
  "${pin_wrk[@]}" wrk -t"$wrk_threads" -c"$connections" -d2s -H "$accept" "$url" >/dev/null
done
read -r nginx_tls_rps nginx_tls_p99 nginx_tls_bad <<<"$(measure "$nginx_tls/bench-static.html" "$connections")"
read -r static_tls_rps static_tls_p99 static_tls_bad <<<"$(measure "$tls_base/bench-static.html" "$connections")"
read -r page_tls_rps page_tls_p99 page_tls_bad <<<"$(measure "$tls_base$page" "$connections")"
read -r nginx_new_rps nginx_new_p99 nginx_new_bad <<<"$(measure "$nginx_tls/bench-static.html" "$connections" "$close")"
read -r static_new_rps static_new_p99 static_new_bad <<<"$(measure "$tls_base/bench-static.html" "$connections" "$close")"
read -r page_new_rps page_new_p99 page_new_bad <<<"$(measure "$tls_base$page" "$connections" "$close")"

# Two decimals, three below 0.1 (the pages' ratios to nginx).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "n/a"; else if (a / b < 0.1) printf "%.3f", a / b; else printf "%.2f", a / b }'; }
# row LABEL NAME: the measurement NAME's requests/s, p99 and answers that were not 2xx or 3xx
row() {
  local rps="${2}_rps" p99="${2}_p99" bad="${2}_bad"
  printf '  %-50s %10s %8s %8s\n' "$1" "${!rps}" "${!p99}" "${!bad}"
}
pg_rows="" pg_ratios=""
if [[ -n "$pg_base" ]]; then
  pg_rows="$(row "velmora-server, mobile home page on PostgreSQL" pg)"$'\n'
  pg_ratios="$(printf '  %-50s %s' "mobile page on PostgreSQL / on SQLite" "$(ratio "$pg_rps" "$page_rps")")"$'\n'
  pg_ratios+="$(printf '  %-50s %s' "mobile page on PostgreSQL / nginx static" "$(ratio "$pg_rps" "$nginx_rps")")"$'\n'
fi
cat <<RESULT
servers on CPUs $server_cpus, wrk on CPUs $wrk_cpus, wrk -t$wrk_threads -d${duration}s, $bytes bytes per mobile answer, $panel_bytes per panel answer, $member_bytes per member page
at $connections connections (panel with $sessions sessions: $sessions)       requests/s   p99 ms  non-2xx
$(row "nginx, static file" nginx)
$(row "velmora-server, the same file" static)
$(row "velmora-server, a plain-text page of that size" text)
$(row "velmora-server, mobile home page" page)
${pg_rows}$(row "nginx + PHP-FPM, the mobile page's work" php)
$(row "nginx, the panel page's bytes" nginx_panel)
$(row "velmora-server, panel home page (one session)" panel)
$(row "velmora-server, panel home page ($sessions sessions)" sessions)
$(row "nginx, the member page's bytes" nginx_member)
$(row "velmora-server, member's generated page" member)
over TLS at $connections connections, kept
$(row "nginx, static file" nginx_tls)
$(row "velmora-server, the same file" static_tls)
$(row "velmora-server, mobile home page" page_tls)
over TLS at $connections connections, a new connection (full handshake) per request
$(row "nginx, static file" nginx_new)
$(row "velmora-server, the same file" static_new)
$(row "velmora-server, mobile home page" page_new)
at $many connections
$(row "nginx, static file" nginx_many)
$(row "velmora-server, the same file" static_many)
ratios (requests/s unless said)
  velmora static / nginx static                      $(ratio "$static_rps" "$nginx_rps")
  velmora plain-text page / nginx static             $(ratio "$text_rps" "$nginx_rps")
  velmora mobile page / nginx static                 $(ratio "$page_rps" "$nginx_rps")
  velmora mobile page / nginx + PHP-FPM              $(ratio "$page_rps" "$php_rps")
  nginx + PHP-FPM / nginx static                     $(ratio "$php_rps" "$nginx_rps")
${pg_ratios}  velmora member page / nginx its bytes              $(ratio "$member_rps" "$nginx_member_rps")
  velmora member page / nginx static                 $(ratio "$member_rps" "$nginx_rps")
  velmora panel page, one session / nginx its bytes  $(ratio "$panel_rps" "$nginx_panel_rps")
  velmora panel page, $sessions sessions / nginx its bytes $(ratio "$sessions_rps" "$nginx_panel_rps")
  velmora panel page, $sessions sessions / nginx static $(ratio "$sessions_rps" "$nginx_rps")
  at $many connections: velmora / nginx              $(ratio "$static_many_rps" "$nginx_many_rps")
  at $many connections: velmora p99 / nginx p99      $(ratio "$static_many_p99" "$nginx_many_p99")
  TLS kept: velmora static / nginx static            $(ratio "$static_tls_rps" "$nginx_tls_rps")
  TLS kept: velmora mobile page / nginx static       $(ratio "$page_tls_rps" "$nginx_tls_rps")
  TLS new: velmora static / nginx static             $(ratio "$static_new_rps" "$nginx_new_rps")
  TLS new: velmora mobile page / nginx static        $(ratio "$page_new_rps" "$nginx_new_rps")
RESULT
bad_total=$((nginx_bad + static_bad + text_bad + page_bad + pg_bad + php_bad + nginx_panel_bad + panel_bad +
  sessions_bad + nginx_member_bad + member_bad + nginx_many_bad + static_many_bad + nginx_tls_bad + static_tls_bad +
  page_tls_bad + nginx_new_bad + static_new_bad + page_new_bad))
if ((bad_total > 0)); then echo "WARNING: $bad_total answers were not 2xx or 3xx (column non-2xx)"; fi
if ((php_bad > 0)); then
  echo "PHP-FPM's and nginx's error logs begin:"
  head -5 "$work/php/error.log" "$work/nginx/error.log"
  grep -v ' 200 ' "$work/nginx/access.log" | grep 'bench-wap.php' | head -3
fi
