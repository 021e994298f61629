#!/usr/bin/env bash
# A server on a unix socket removes at stop only the socket it made: not a
# file put in its place while it ran, not the live socket of a second server
# started on the same path after the first one's was removed.
# Usage: unix_socket_stop_test.sh SERVER_BINARY
set -euo pipefail
server="$1"
work="$(mktemp -d /tmp/qx-unix-stop-XXXXXX)"
pids=""
cleanup() {
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work"/*.log >&2 || true; exit 1; }

# Starts a server named $1 on $work/s.sock and waits (bounded) until it listens.
start() {
  "$server" serve --listen "unix:$work/s.sock" --db "$work/$1.db" --threads 1 --quiet >"$work/$1.out" 2>"$work/$1.log" &
  eval "$1=$!"
  pids="$pids $!"
  for _ in $(seq 1 150); do
    grep -q "listening on unix:" "$work/$1.out" && return 0
    kill -0 "$!" 2>/dev/null || fail "server $1 did not start"
    sleep 0.2
  done
  fail "server $1 did not say it listens"
}
# Stops a server by its pid and waits for it to exit.
stop() { kill -TERM "$1"; wait "$1" || fail "server $1 exited with $?"; }

# A regular file put where the socket was stays.
start first
rm "$work/s.sock"
echo "the operator's notes" >"$work/s.sock"
stop "$first"
[ -f "$work/s.sock" ] || fail "the first server removed a file that was not its socket"
grep -q "the operator's notes" "$work/s.sock" || fail "the file was changed"
rm "$work/s.sock"

# A second server's socket on the same path stays, and that server answers.
start first
rm "$work/s.sock"
start second
stop "$first"
[ -S "$work/s.sock" ] || fail "the first server removed the second one's socket"
curl -sS --max-time 10 --unix-socket "$work/s.sock" http://x/ -o /dev/null -w '%{http_code}' | grep -qx 200 ||
  fail "the second server does not answer on its socket"
stop "$second"
[ -e "$work/s.sock" ] && fail "the second server left its own socket behind"
echo "PASS"
