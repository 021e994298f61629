#!/usr/bin/env bash
# The server's memory under a flood of /sx/ text downloads on connections that
# never read, and a visitor's page of the same lane meanwhile
# (bench/server/download_flood_bench.py does the work). Loopback only,
# bounded by DURATION seconds and RATE x DURATION connections.
#
#   bench/server/download_flood_bench.sh [SERVER_BINARY]
#
# Settings (environment): DURATION (10), RATE (20 a second), ADDRESSES (15).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
server="${1:-$here/../../build/server/qamrotix-server}"
[ -x "$server" ] || { echo "error: no server binary at $server" >&2; exit 1; }
command -v python3 >/dev/null || { echo "error: python3 is not installed" >&2; exit 1; }

work="$(mktemp -d /tmp/qx-download-flood-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" serve --listen 127.0.0.1:0 --db "$work/bench.db" --quiet >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
base="$(sed -n 's/^listening on //p' "$work/server.out")"
[ -n "$base" ] || { echo "error: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

python3 "$here/download_flood_bench.py" --port "${base##*:}" --pid "$server_pid" \
  --seconds "${DURATION:-10}" --rate "${RATE:-20}" --addresses "${ADDRESSES:-15}"
