#!/usr/bin/env bash
# What the operator's metrics cost: requests per second of the past draws
# and of member logins, from a server with metrics on (--metrics-listen,
# scraped every second meanwhile) against one with them off, in one run, with
# wrk on loopback. The two servers take turns ROUNDS times and each keeps its
# best run, as in http_bench.sh.
#
#   bench/server/metrics_bench.sh [SERVER_BINARY]
#
# Settings (environment): DURATION (10s), CONNECTIONS (64), WRK_THREADS (2),
# SERVER_THREADS (0: one per core), ACCOUNTS (20), ROUNDS (5).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
server="${1:-$here/../../build/server/qamrotix-server}"
duration="${DURATION:-10s}"
connections="${CONNECTIONS:-64}"
wrk_threads="${WRK_THREADS:-2}"
server_threads="${SERVER_THREADS:-0}"
accounts="${ACCOUNTS:-20}"
rounds="${ROUNDS:-5}"

for tool in wrk curl; do
  command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "error: no server binary at $server" >&2; exit 1; }

work="$(mktemp -d /tmp/qx-metrics-bench-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# name, extra serve arguments -> the server's base URL in $work/NAME.base
start() {
  local name=$1
  shift
  "$server" serve --listen 127.0.0.1:0 --db "$work/$name.db" --threads "$server_threads" "$@" \
    >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^listening on' "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  sed -n 's/^listening on //p' "$work/$name.out" >"$work/$name.base"
  [ -s "$work/$name.base" ] || { echo "error: the server did not start" >&2; cat "$work/$name.log" >&2; exit 1; }
}
start off
start on --metrics-listen "unix:$work/metrics.sock"
off="$(cat "$work/off.base")"
on="$(cat "$work/on.base")"

b64() { printf '%s' "$1" | base64 | tr '+' '@'; }
login_lua="$work/logins.lua"
{
  echo "local paths = {"
  for i in $(seq "$accounts"); do echo "  \"/payjs/dl.php?zh=$(b64 "b$i")&mm=$(b64 pw)&lx=qamrotix\","; done
  echo "}"
  echo "local n = 0"
  echo "request = function() n = n + 1; return wrk.format(\"GET\", paths[n % #paths + 1]) end"
} >"$login_lua"
# Members registered and their passwords verified once on each server, so
# the figures count logins, not Argon2 runs.
for base in "$off" "$on"; do
  for i in $(seq "$accounts"); do
    curl -sf -o /dev/null "$base/payjs/dl.php?zh=$(b64 "b$i")&mm=$(b64 pw)&lx=qamrotix"
    curl -sf -o /dev/null "$base/payjs/dl.php?zh=$(b64 "b$i")&mm=$(b64 pw)&lx=qamrotix"
  done
done

rps() {  # base, path, wrk arguments... -> requests per second
  local base=$1 path=$2
  shift 2
  wrk -t"$wrk_threads" -c"$connections" -d"$duration" "$@" "$base$path" | awk '/Requests\/sec/ {print $2}'
}
# Scrapes the metrics every second while the "on" server is measured, as a
# busy monitoring would.
scraping() {
  while :; do curl -sf --unix-socket "$work/metrics.sock" -o /dev/null http://x/metrics || true; sleep 1; done
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); wrk -t$wrk_threads -c$connections -d$duration, best of $rounds alternating rounds"
printf "%-26s %14s %14s %8s\n" "answer" "off req/s" "on req/s" "cost"
for answer in draws logins; do
  if [ "$answer" = draws ]; then
    path="/soft/qamrotix/php/index.php?zh=&mm=1&sc=36"
    script=()
  else
    path="/"
    script=(-s "$login_lua")
  fi
  best_off=0
  best_on=0
  for _ in $(seq "$rounds"); do
    r=$(rps "$off" "$path" "${script[@]}")
    best_off=$(awk -v a="$r" -v b="$best_off" 'BEGIN { print (a > b ? a : b) }')
    scraping &
    scraper=$!
    r=$(rps "$on" "$path" "${script[@]}")
    kill "$scraper" 2>/dev/null
    wait "$scraper" 2>/dev/null || true
    best_on=$(awk -v a="$r" -v b="$best_on" 'BEGIN { print (a > b ? a : b) }')
  done
  cost=$(awk -v off="$best_off" -v on="$best_on" 'BEGIN { printf "%+.1f%%", (off - on) * 100 / off }')
  label=$([ "$answer" = draws ] && echo "past draws (36 months)" || echo "member logins")
  printf "%-26s %14s %14s %8s\n" "$label" "$best_off" "$best_on" "$cost"
done
