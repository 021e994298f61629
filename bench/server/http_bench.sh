#!/usr/bin/env bash
# Requests per second of qamrotix-server against nginx serving the same bytes
# as static files, with wrk on loopback. Bounded: each run lasts DURATION.
#
#   bench/server/http_bench.sh [SERVER_BINARY]
#
# Settings (environment): DURATION (10s), CONNECTIONS (64), WRK_THREADS (2),
# SERVER_THREADS (0: one per core), NGINX_WORKERS (auto), ROUNDS (3).
# The two servers take turns ROUNDS times and each keeps its best run, so a
# burst of other load on a shared machine hurts neither side alone. Each
# answer's ratio to nginx is checked against its goal (past draws at least
# 1.0, the recommendation at least 1.3); the last line says whether both hold
# and the exit code is 3 when one does not, so a slower hot path shows.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
server="${1:-$here/../../build/server/qamrotix-server}"
duration="${DURATION:-10s}"
connections="${CONNECTIONS:-64}"
wrk_threads="${WRK_THREADS:-2}"
server_threads="${SERVER_THREADS:-0}"
nginx_workers="${NGINX_WORKERS:-auto}"
rounds="${ROUNDS:-3}"

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "error: no server binary at $server" >&2; exit 1; }

work="$(mktemp -d /tmp/qx-bench-XXXXXX)"
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server, with its request log on (written to a file, as in production).
"$server" serve --listen 127.0.0.1:0 --db "$work/bench.db" --threads "$server_threads" \
  >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
base="$(sed -n 's/^listening on //p' "$work/server.out")"
[ -n "$base" ] || { echo "error: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

draws_path="/soft/qamrotix/php/index.php?zh=&mm=1&sc=36"
recommend_path="/soft/qamrotix/php/index.php?zh=&mm=1&sc=36&kz=2"
mkdir -p "$work/www"
curl -sf "$base$draws_path" >"$work/www/draws.txt"
curl -sf "$base$recommend_path" >"$work/www/recommend.txt"

# nginx with the same bytes as static files, its access log on as well.
cat >"$work/nginx.conf" <<CONF
worker_processes $nginx_workers;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log $work/nginx-access.log;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fastcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  keepalive_requests 1000000;
  sendfile off;  # the server writes from memory too
  server {
    listen 127.0.0.1:18089;
    root $work/www;
    default_type "text/plain; charset=utf-8";
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:18089/draws.txt" >/dev/null 2>&1 && break; sleep 0.1; done
cmp -s <(curl -sf "http://127.0.0.1:18089/draws.txt") "$work/www/draws.txt" || { echo "error: nginx did not start" >&2; exit 1; }

rps() {  # URL -> requests per second
  wrk -t"$wrk_threads" -c"$connections" -d"$duration" "$1" | awk '/Requests\/sec/ {print $2}'
}

best() {  # URL -> the best requests per second of the rounds, taken in turn by the caller
  local url="$1" r
  r=$(rps "$url")
  awk -v a="$r" -v b="$2" 'BEGIN { print (a > b ? a : b) }'
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); wrk -t$wrk_threads -c$connections -d$duration, best of $rounds alternating rounds"
echo "server threads: $([ "$server_threads" = 0 ] && echo "one per core" || echo "$server_threads"); nginx workers: $nginx_workers; both write an access log"
printf "%-28s %8s %14s %14s %7s %6s\n" "answer" "bytes" "server req/s" "nginx req/s" "ratio" "goal"
below=""
for name in draws recommend; do
  goal=$([ "$name" = draws ] && echo 1.00 || echo 1.30)
  path_var="${name}_path"
  bytes=$(stat -c %s "$work/www/$name.txt")
  ours=0
  theirs=0
  for _ in $(seq "$rounds"); do
    ours=$(best "$base${!path_var}" "$ours")
    theirs=$(best "http://127.0.0.1:18089/$name.txt" "$theirs")
  done
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  label=$([ "$name" = draws ] && echo "past draws (36 months)" || echo "recommendation (36 months)")
  verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r >= g ? "" : " below") }')
  [ -n "$verdict" ] && below="$below $label;"
  printf "%-28s %8s %14s %14s %7s %6s%s\n" "$label" "$bytes" "$ours" "$theirs" "$ratio" "$goal" "$verdict"
done
if [ -n "$below" ]; then
  echo "below the goal against nginx:$below"
  exit 3
fi
echo "every ratio at or above its goal"
