#!/usr/bin/env bash
# Requests per second through nginx (scripts/cluster) of the past-draw answer
# and of member logins, for one instance on SQLite, one on PostgreSQL and two
# on one PostgreSQL database, in one run; and the CPU each process group
# spent per request (instances, PostgreSQL, nginx), read from /proc.
#
#   bench/server/cluster_bench.sh [SERVER_BINARY]
#
# Settings (environment): DURATION (10s), CONNECTIONS (64), WRK_THREADS (2),
# SERVER_THREADS (0: one per core), ACCOUNTS (20), PORT (18380).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
server="${1:-$root/build/server/qamrotix-server}"
duration="${DURATION:-10s}"
connections="${CONNECTIONS:-64}"
wrk_threads="${WRK_THREADS:-2}"
server_threads="${SERVER_THREADS:-0}"
accounts="${ACCOUNTS:-20}"
port="${PORT:-18380}"

for tool in wrk nginx curl psql; do
  command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "error: no server binary at $server" >&2; exit 1; }

work="$(mktemp -d /tmp/qx-cluster-bench-XXXXXX)"
cluster_pid=""
stop_cluster() {
  if [ -n "$cluster_pid" ]; then
    kill "$cluster_pid" 2>/dev/null || true
    wait "$cluster_pid" 2>/dev/null || true
    cluster_pid=""
  fi
}
trap 'stop_cluster; rm -rf "$work"' EXIT

ticks_per_second=$(getconf CLK_TCK)
# CPU ticks (user + system) of the given processes.
ticks() {
  local total=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    total=$((total + $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
  done
  echo "$total"
}
children() { ps --ppid "$1" -o pid= | tr -d ' '; }

base="http://127.0.0.1:$port"
draws_path="/soft/qamrotix/php/index.php?zh=&mm=1&sc=36"
b64() { printf '%s' "$1" | base64 | tr '+' '@'; }

# Login paths of ACCOUNTS members, taken in turn by wrk.
login_lua="$work/logins.lua"
{
  echo "local paths = {"
  for i in $(seq "$accounts"); do
    echo "  \"/payjs/dl.php?zh=$(b64 "b$i")&mm=$(b64 pw)&lx=qamrotix\","
  done
  echo "}"
  echo "local n = 0"
  echo "request = function() n = n + 1; return wrk.format(\"GET\", paths[n % #paths + 1]) end"
} >"$login_lua"

# name, then scripts/cluster arguments
run_config() {
  local name=$1
  shift
  local state="$work/$name"
  "$root/scripts/cluster" --state "$state" --port "$port" --threads "$server_threads" --server "$server" "$@" \
    2>"$work/$name.log" &
  cluster_pid=$!
  for _ in $(seq 600); do [ -f "$state/ready" ] && break; sleep 0.1; done
  [ -f "$state/ready" ] || { echo "error: the cluster did not start" >&2; cat "$work/$name.log" >&2; exit 1; }
  mapfile -t instance_pids <"$state/instances"
  local nginx_master postmaster pg_pids=() nginx_pids
  nginx_master=$(cat "$state/nginx.pid")
  nginx_pids=("$nginx_master" $(children "$nginx_master"))
  if [ -f "$state/pg/cluster" ]; then
    postmaster=$(head -1 "$(cat "$state/pg/cluster")/data/postmaster.pid")
  fi
  # Members registered, then every instance's verification cache warmed
  # directly (nginx's turns could leave an account unseen by an instance), so
  # the figures count logins, not Argon2 runs.
  local out_file address i
  for i in $(seq "$accounts"); do
    curl -sf -o /dev/null "$base/payjs/dl.php?zh=$(b64 "b$i")&mm=$(b64 pw)&lx=qamrotix"
  done
  for out_file in "$state"/instance*.out; do
    address=$(sed -n 's|^listening on ||p' "$out_file")
    for i in $(seq "$accounts"); do
      curl -sf -o /dev/null "$address/payjs/dl.php?zh=$(b64 "b$i")&mm=$(b64 pw)&lx=qamrotix"
    done
  done

  local answer path script
  for answer in past-draws logins; do
    if [ "$answer" = past-draws ]; then path=$draws_path; script=(); else path=/; script=(-s "$login_lua"); fi
    [ -n "${postmaster:-}" ] && pg_pids=("$postmaster" $(children "$postmaster"))
    local before_i before_p before_n after_i after_p after_n out rps requests
    before_i=$(ticks "${instance_pids[@]}")
    before_p=$(ticks "${pg_pids[@]}")
    before_n=$(ticks "${nginx_pids[@]}")
    out=$(wrk -t"$wrk_threads" -c"$connections" -d"$duration" "${script[@]}" "$base$path")
    [ -n "${postmaster:-}" ] && pg_pids=("$postmaster" $(children "$postmaster"))
    after_i=$(ticks "${instance_pids[@]}")
    after_p=$(ticks "${pg_pids[@]}")
    after_n=$(ticks "${nginx_pids[@]}")
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    if grep -q "Non-2xx" <<<"$out"; then echo "warning: $name $answer: $(grep Non-2xx <<<"$out")" >&2; fi
    # Microseconds of CPU per request.
    awk -v n="$name" -v a="$answer" -v r="$rps" -v q="$requests" -v t="$ticks_per_second" \
      -v i=$((after_i - before_i)) -v p=$((after_p - before_p)) -v g=$((after_n - before_n)) \
      'BEGIN { printf "| %-14s | %-10s | %9.0f | %8.1f | %8.1f | %8.1f |\n", n, a, r, i * 1e6 / t / q, p * 1e6 / t / q, g * 1e6 / t / q }'
  done
  stop_cluster
}

echo "wrk -t$wrk_threads -c$connections -d$duration through nginx; CPU in microseconds per request"
echo "| setup          | answer     | req/s     | instances | postgres | nginx    |"
echo "|----------------|------------|-----------|-----------|----------|----------|"
run_config sqlite-1 --sqlite
run_config postgres-1 -n 1
run_config postgres-2 -n 2
