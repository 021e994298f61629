#!/usr/bin/env bash
# Freezes the PostgreSQL server under a running instance (SIGSTOP on the
# postmaster and every backend, as a stuck machine or a long pause would)
# and checks that members get the busy answer within 5 seconds while the
# answers that need no database keep coming at once; then thaws it and
# checks that the instance serves members again. Its own throwaway cluster,
# so no other test's database is frozen.
# Usage: pg_stall_test.sh SERVER_BINARY
# Exit 77 (skipped) only when PostgreSQL's server is not installed.
set -euo pipefail
server="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || { echo "SKIP: PostgreSQL is not installed"; exit 77; }
work="$(mktemp -d /tmp/qx-pg-stall-XXXXXX)"
server_pid=""
frozen=()
cleanup() {
  [ ${#frozen[@]} -gt 0 ] && kill -CONT "${frozen[@]}" 2>/dev/null || true
  [ -n "$server_pid" ] && { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  "$root/scripts/pg-cluster" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; tail -n 20 "$work/server.log" >&2 || true; exit 1; }

url=$("$root/scripts/pg-cluster" start "$work/pg")
"$server" serve --listen 127.0.0.1:0 --db "$url" --threads 2 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 150); do
  grep -q "listening on http://127.0.0.1:" "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start"
  sleep 0.2
done
base="$(sed -n 's|^listening on \(http://127.0.0.1:[0-9]*\)$|\1|p' "$work/server.out")"
[ -n "$base" ] || fail "the server did not say where it listens"

creds="zh=$(printf 'stall1' | base64)&mm=$(printf 'pw' | base64)&lx=qamrotix"
wallet="$base/payjs/dl.php?$creds&cz=tx"
[ "$(curl -s --max-time 10 "$base/payjs/dl.php?$creds" | cut -c1-3)" = "cg*" ] || fail "the member could not register"
curl -s --max-time 10 "$wallet" | grep -q '^|0\*0' || fail "the wallet did not answer before the freeze"

# Every process of this cluster: the postmaster and its children.
dir=$(cat "$work/pg/cluster")
postmaster=$(head -n 1 "$dir/data/postmaster.pid")
frozen=("$postmaster" $(pgrep -P "$postmaster" || true))
kill -STOP "${frozen[@]}"

# Answers from memory: at once, whatever the members' requests wait for.
seconds() { curl -s -o "$work/answer" -w '%{time_total}' --max-time 30 "$1"; }
under() { awk -v t="$1" -v most="$2" 'BEGIN { exit !(t < most) }'; }
slow=()
for round in 1 2 3; do
  # Member requests pile up, more than the database connections: those that
  # wait for a connection are refused as soon as the others find the
  # database frozen, so each within 5 s.
  pile=()
  for i in 1 2 3 4 5 6; do
    curl -s -o "$work/member$round$i" -w '%{time_total}' --max-time 30 "$wallet" >"$work/time$round$i" &
    pile+=($!)
  done
  for path in "/zst/?n=30" "/soft/qamrotix/php/index.php?qs=36" "/payjs/fh.php" "/soft/qamrotix/bbxx_win.php"; do
    t=$(seconds "$base$path")
    under "$t" 1.0 || slow+=("$path took $t s")
  done
  wait "${pile[@]}" || true
  for i in 1 2 3 4 5 6; do
    t=$(cat "$work/time$round$i")
    under "$t" 5.0 || fail "a member's wallet in a pile took $t s while the database was frozen"
    grep -q '服务器繁忙' "$work/member$round$i" || fail "a piled-up member request answered \"$(cat "$work/member$round$i")\""
  done
  # One on its own: within 5 s.
  t=$(seconds "$wallet")
  under "$t" 5.0 || fail "a member's wallet took $t s while the database was frozen"
  grep -q '服务器繁忙' "$work/answer" || fail "the wallet answered \"$(cat "$work/answer")\" while the database was frozen"
done
[ ${#slow[@]} -eq 0 ] || fail "answers that need no database waited: ${slow[*]}"
t=$(seconds "$base/")
under "$t" 1.0 || fail "the home page took $t s while the database was frozen"
grep -q '开奖' "$work/answer" || fail "the home page did not answer while the database was frozen"

kill -CONT "${frozen[@]}"
frozen=()
for _ in $(seq 1 50); do
  curl -s --max-time 10 "$wallet" | grep -q '^|0\*0' && { echo "PASS: members refused within 5 s while frozen, served again after"; exit 0; }
  sleep 0.2
done
fail "the instance did not serve members again after the database thawed"
