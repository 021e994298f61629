#!/usr/bin/env bash
# Runs nginx with the shipped deploy/nginx config in front of the real server
# (and of one instance that is down, so nginx also writes its error lines),
# sends the client's member requests through it and checks that no log file
# holds the password, neither in Base64 nor in the clear, while the access
# log still names each request's path.
# Usage: nginx_logs_test.sh SERVER_BINARY
# Exit 77 (skipped) only when nginx is not installed.
set -euo pipefail
server="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v nginx >/dev/null || { echo "SKIP: nginx is not installed (scripts/setup installs it)"; exit 77; }
work="$(mktemp -d /tmp/qx-nginx-logs-XXXXXX)"
server_pid=""
nginx_pid=""
cleanup() {
  for pid in $nginx_pid $server_pid; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/logs/*; do echo "== $f" >&2; cat "$f" >&2; done; exit 1; }

# The instance listens on a unix socket, as the shipped config has it.
"$server" serve --listen "unix:$work/instance.sock" --db "$work/site.db" --threads 2 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 150); do
  grep -q "listening on unix:" "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$work/server.log")"
  sleep 0.2
done
instance="$(sed -n 's|^listening on \(unix:.*\)$|\1|p' "$work/server.out")"
[ "$instance" = "unix:$work/instance.sock" ] || fail "the server did not say where it listens: $(cat "$work/server.out")"
[ "$(stat -c %a "$work/instance.sock")" = 660 ] || fail "the socket's mode is $(stat -c %a "$work/instance.sock"), not 660"
# A second server on the same socket is refused and leaves the first one be.
if "$server" serve --listen "unix:$work/instance.sock" --db "$work/other.db" >/dev/null 2>"$work/second.log"; then
  fail "a second server listened on the first one's socket"
fi
grep -q "another server listens there" "$work/second.log" || fail "the second server said: $(cat "$work/second.log")"

# The shipped site config as an operator installs it, with only the addresses
# and file locations moved into the work folder: its upstream names a dead
# instance first and then the real one.
mkdir -p "$work/logs"
# A port below the kernel's ephemeral range, which the suite's own
# connections use; tried again elsewhere when taken.
port=$((20000 + RANDOM % 12000))
awk -v instance="$instance" -v logs="$work/logs" -v snippet="$root/deploy/nginx/qamrotix-proxy.conf" -v port="$port" '
  /^upstream qamrotix/ { print; print "    server 127.0.0.1:1 max_fails=2 fail_timeout=5s;";
                         print "    server unix:" logs "/../missing.sock max_fails=2 fail_timeout=5s;";
                         print "    server " instance " max_fails=2 fail_timeout=5s;"; skip = 1; next }
  skip && /^ *server / { next }
  skip && /^}/ { skip = 0 }
  { gsub("/var/log/nginx", logs); sub("include snippets/qamrotix-proxy.conf", "include " snippet);
    sub("listen 80;", "listen 127.0.0.1:" port ";"); print }' "$root/deploy/nginx/qamrotix.conf" >"$work/qamrotix.conf"
grep -q "server 127.0.0.1:1 " "$work/qamrotix.conf" || fail "could not rewrite the upstream of the shipped config"
# Debian's nginx.conf in short: its own error and access logs around conf.d.
# Its workers run as a user of the socket's group, as www-data does where the
# instance runs with that group.
user_line=""
[ "$(id -u)" = 0 ] && user_line="user $(id -un) $(id -gn);"
cat >"$work/nginx.conf" <<CONF
$user_line
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  access_log $work/logs/access.log;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fastcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  include $work/qamrotix.conf;
}
CONF
for attempt in 1 2 3 4 5; do
  nginx -c "$work/nginx.conf" -p "$work" 2>"$work/logs/nginx.stderr" &
  nginx_pid=$!
  base="http://127.0.0.1:$port"
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$base/payjs/fh.php" && break 2
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$nginx_pid" 2>/dev/null || true
  grep -q "Address already in use" "$work/logs/nginx.stderr" || fail "nginx did not start"
  next=$((20000 + RANDOM % 12000))
  sed -i "s/listen 127.0.0.1:$port;/listen 127.0.0.1:$next;/" "$work/qamrotix.conf"
  port=$next
  : >"$work/logs/nginx.stderr"
done
kill -0 "$nginx_pid" 2>/dev/null || fail "nginx did not start in five tries"

# The client's requests: login, wallet, withdrawal, password change and a
# data request, each naming the account and the password. The client's
# Base64 writes "+" as "@".
password="Pw7x9"
encoded="$(printf '%s' "$password" | base64 | tr '+' '@')"
account="$(printf '%s' "zhang3" | base64 | tr '+' '@')"
creds="zh=$account&mm=$encoded"
requests=(
  "/payjs/dl.php?$creds&lx=qamrotix"
  "/payjs/dl.php?$creds&lx=qamrotix&cz=qb"
  "/payjs/zc.php?$creds&lx=qamrotix&cz=tx&tx=1&txzh=$account"
  "/payjs/zc.php?$creds&lx=qamrotix&cz=mm&xmm=$encoded"
  "/soft/qamrotix/php/index.php?$creds&qs=30"
  "/kj/?$creds"
)
for _ in 1 2 3; do
  for r in "${requests[@]}"; do curl -s -o /dev/null --max-time 10 "$base$r" || true; done
done

# The site's forms go by POST: a 20 KB ticket check gets through to the
# instance; a body over 64 KB and an address over 8 KB get nginx's Chinese
# page saying what to do, never its bare English one.
form="t=$(printf '%0.s%%0A' $(seq 1 6000))01+02+03+04+05+06%2B07&issue="
status="$(curl -s -o "$work/kj.html" -w '%{http_code}' --max-time 10 --data "$form" "$base/kj/")"
[ "$status" = 200 ] && grep -q '合计 1 注' "$work/kj.html" || fail "a 20 KB ticket check by POST answered $status"
big="$(printf 't=%070000d' 0)"
status="$(curl -s -o "$work/big.html" -w '%{http_code}' --max-time 10 --data "$big" "$base/kj/")"
[ "$status" = 413 ] && grep -q '请减少每次核对的行数' "$work/big.html" || fail "a 70 KB form answered $status: $(head -c 300 "$work/big.html")"
status="$(curl -s -o "$work/long.html" -w '%{http_code}' --max-time 10 "$base/kj/?t=$(printf '%09000d' 0)")"
[ "$status" = 414 ] && grep -q 'lang="zh-CN"' "$work/long.html" && grep -q '表单' "$work/long.html" ||
  fail "a 9 KB address answered $status: $(head -c 300 "$work/long.html")"
status="$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 --data "zh=$account" "$base/payjs/dl.php")"
[ "$status" = 413 ] || [ "$status" = 400 ] || [ "$status" = 405 ] || fail "a POST to a member endpoint answered $status"

kill -TERM "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=""

for needle in "$encoded" "$password" "mm="; do
  if grep -rlF -- "$needle" "$work/logs" >/dev/null; then
    fail "a log file holds \"$needle\": $(grep -rlF -- "$needle" "$work/logs" | tr '\n' ' ')"
  fi
done
grep -q '"GET /payjs/dl.php?- HTTP/1.1" 200' "$work/logs/qamrotix.access.log" ||
  fail "the access log does not name the login requests"
grep -q 'upstream=127.0.0.1:1' "$work/logs/qamrotix.access.log" ||
  fail "no request met the instance that is down, so the error log was not exercised"
grep -q 'upstream=unix:.*missing.sock' "$work/logs/qamrotix.access.log" ||
  fail "no request met the missing socket, so its error lines were not exercised"
# Over the socket the instance takes the client nginx names: the request
# log ends with the client's address, not "unix".
grep -q ' 127\.0\.0\.1$' "$work/server.log" || fail "the instance did not take the client address nginx named: $(tail -3 "$work/server.log")"
if grep -q ' unix$' "$work/server.log"; then fail "some request counted as the socket's, not as the client's"; fi
echo "PASS: $(wc -l <"$work/logs/qamrotix.access.log") requests logged, no password in $(ls "$work/logs" | tr '\n' ' ')"
