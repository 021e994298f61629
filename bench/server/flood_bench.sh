#!/usr/bin/env bash
# Member wallet and past draws answers, and the server's memory, while the
# site's ticket check is flooded with large checks on connections that never
# read (bench/server/flood_bench.py does the work). Loopback only, bounded by
# DURATION seconds and RATE x DURATION connections.
#
#   bench/server/flood_bench.sh [SERVER_BINARY]
#
# Settings (environment): DURATION (10), RATE (800 a second), ADDRESSES (12).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
server="${1:-$here/../../build/server/qamrotix-server}"
[ -x "$server" ] || { echo "error: no server binary at $server" >&2; exit 1; }
command -v python3 >/dev/null || { echo "error: python3 is not installed" >&2; exit 1; }

work="$(mktemp -d /tmp/qx-flood-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" serve --listen 127.0.0.1:0 --db "$work/bench.db" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
base="$(sed -n 's/^listening on //p' "$work/server.out")"
[ -n "$base" ] || { echo "error: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

b64() { printf '%s' "$1" | base64 | tr '+' '@'; }
login="/payjs/dl.php?zh=$(b64 flood)&mm=$(b64 pw)&lx=qamrotix"
curl -sf -o /dev/null "$base$login"  # registers the member

python3 "$here/flood_bench.py" --port "${base##*:}" --pid "$server_pid" --wallet "$login&cz=tx" \
  --seconds "${DURATION:-10}" --rate "${RATE:-800}" --addresses "${ADDRESSES:-12}"
for status in 200 503 499; do
  echo "ticket checks answered $status: $(grep -c "^POST /kj/ $status " "$work/server.log" || true)"
done
