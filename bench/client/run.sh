#!/usr/bin/env bash
# The client's start: time from exec to the first painted main window, the
# start-up tick's time, and the resident memory after the tick, against a
# local qamrotix-server (ephemeral port, fresh database). Prints the median
# of RUNS starts.
#   bench/client/run.sh [BUILD_DIR] [RUNS]      (defaults: build, 10)
# The platform is offscreen unless QT_QPA_PLATFORM says otherwise (for
# example xcb under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
runs="${2:-10}"
client="$build/app/exe/qamrotix"
server="$build/server/qamrotix-server"
[ -x "$client" ] && [ -x "$server" ] || { echo "build $client and $server first" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server" serve --listen 127.0.0.1:0 --db "$work/bench.db" --quiet >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
site=""
for _ in $(seq 1 100); do
  site="$(grep -o 'http://127.0.0.1:[0-9]*' "$work/server.out" | head -1 || true)"
  [ -n "$site" ] && break
  sleep 0.1
done
[ -n "$site" ] || { echo "the server did not start" >&2; cat "$work/server.err" >&2; exit 1; }

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
mkdir -p "$work/home"
for i in $(seq 1 "$runs"); do
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QAMROTIX_SITE_URL="$site" \
    QAMROTIX_BENCH=1 QAMROTIX_BENCH_T0="$(date +%s%N)" \
    timeout 60 "$client" 2>/dev/null >"$work/run$i.out"
done

median() { sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
field() { cat "$work"/run*.out | sed -n "s/^$1=//p" | median; }
echo "platform:              $QT_QPA_PLATFORM, $runs starts against $site"
echo "start to first paint:  $(field first_paint_ms) ms (median)"
echo "start-up tick:         $(field tick_ms) ms (median)"
echo "RSS after first paint: $(( $(field rss_after_paint_kb | cut -d. -f1) / 1024 )) MB (median)"
echo "RSS after tick:        $(( $(field rss_after_tick_kb | cut -d. -f1) / 1024 )) MB (median)"
echo "past draws listed:     $(field list_items)"
