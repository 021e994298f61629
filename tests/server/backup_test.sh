#!/usr/bin/env bash
# Backups that restore, and check-db naming what breaks the books:
#  1. a table of broken databases, each made from one sound site by one
#     change, each named by check-db (exit 1), the sound one passing (exit 0);
#  2. a backup taken while members withdraw and credits arrive: it passes
#     check-db, holds a whole prefix of the credits, and after the restore
#     steps of docs/running-a-site.md the server starts on it with `stats`
#     matching the source at the moment of the backup to the fen.
# Usage: backup_test.sh SERVER_BINARY
set -euo pipefail
server="$1"
work="$(mktemp -d /tmp/qx-backup-XXXXXX)"
server_pid=""
load_pids=""
cleanup() {
  for pid in $load_pids $server_pid; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_server() {  # DB: serves it on a unix socket until stop_server
  : >"$work/serve.out"
  "$server" serve --listen "unix:$work/site.sock" --db "$1" --threads 2 --quiet >"$work/serve.out" 2>"$work/serve.log" &
  server_pid=$!
  for _ in $(seq 1 300); do
    grep -q "listening on unix:" "$work/serve.out" && return 0
    kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$work/serve.log")"
    sleep 0.1
  done
  fail "the server did not say it listens"
}
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || fail "the server did not stop cleanly: $(tail -3 "$work/serve.log")"
  server_pid=""
}
b64() { printf '%s' "$1" | base64 -w0 | tr '+' '@'; }
member() {  # ACCOUNT PATH-AND-QUERY: a member's request with the password pw1
  curl -s --max-time 20 --unix-socket "$work/site.sock" "http://localhost$2&zh=$(b64 "$1")&mm=$(b64 pw1)&lx=qamrotix"
}

# A sound site: inviters p1..p4, each with one invited member q1..q4 whose
# payments earn them rebates.
start_server "$work/site.db"
for i in 1 2 3 4; do
  for who in "p$i" "q$i"; do
    case "$(member "$who" "/payjs/dl.php?x=1")" in cg\**) ;; *) fail "could not register $who" ;; esac
  done
  case "$(member "q$i" "/payjs/zc.php?cz=yq&yqzh=$(b64 "p$i")")" in cg\**) ;; *) fail "q$i could not bind p$i" ;; esac
done
payee="$(b64 '支付宝:p@example.cn|')"
withdraw() { member "$1" "/payjs/zc.php?cz=tx&tx=$2&txzh=$payee"; }

# 1. The broken databases.
for i in 1 2 3 4; do "$server" credit --db "$work/site.db" "q$i" "10$i.5$i" >/dev/null; done
for who in p1:5 p2:3; do
  out="$(withdraw "${who%:*}" "${who#*:}")"
  case "$out" in cg\**) ;; *) fail "${who%:*} could not withdraw: $out" ;; esac
done
"$server" withdrawals --db "$work/site.db" pay 1 >/dev/null
stop_server
"$server" check-db --db "$work/site.db" >"$work/check.out" || fail "the sound site fails check-db: $(cat "$work/check.out")"
grep -q '^ok: 8 members, balances ' "$work/check.out" || fail "check-db's summary: $(cat "$work/check.out")"

python3 - "$work/site.db" "$work" <<'PY' || fail "could not make the broken databases"
import shutil, sqlite3, sys
site, work = sys.argv[1], sys.argv[2]
cases = {
    "balance": ["UPDATE members SET balance_cents = balance_cents + 1 WHERE account = 'p3'"],
    "below-zero": ["PRAGMA ignore_check_constraints = ON",
                   "UPDATE members SET balance_cents = -100 WHERE account = 'q4'"],
    "withdrawal-lost": ["DELETE FROM withdrawals WHERE id = 2"],
    "payment-missing": ["DELETE FROM payments WHERE id = (SELECT payment_id FROM rebates WHERE id = 2)"],
    "wrong-inviter": ["UPDATE members SET inviter_id = (SELECT id FROM members WHERE account = 'p4') WHERE account = 'q3'"],
    "cycle": ["UPDATE members SET inviter_id = (SELECT id FROM members WHERE account = 'q1') WHERE account = 'p1'"],
    "gap": ["DELETE FROM prize_grades WHERE issue = (SELECT issue FROM draws ORDER BY issue DESC LIMIT 1 OFFSET 40)",
            "DELETE FROM draw_prizes WHERE issue = (SELECT issue FROM draws ORDER BY issue DESC LIMIT 1 OFFSET 40)",
            "DELETE FROM draws WHERE issue = (SELECT issue FROM draws ORDER BY issue DESC LIMIT 1 OFFSET 40)"],
    "unsound-draw": ["UPDATE draws SET blue = 17 WHERE issue = (SELECT MAX(issue) FROM draws)"],
}
for name, statements in cases.items():
    shutil.copy(site, f"{work}/{name}.db")
    db = sqlite3.connect(f"{work}/{name}.db", isolation_level=None)
    db.execute("PRAGMA foreign_keys = OFF")
    for s in statements:
        db.execute(s)
    db.close()
# A damaged page in the middle of the file: SQLite's own check finds it.
shutil.copy(site, f"{work}/corrupt.db")
db = sqlite3.connect(f"{work}/corrupt.db")
page = db.execute("PRAGMA page_size").fetchone()[0]
root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'draws'").fetchone()[0]
db.close()
with open(f"{work}/corrupt.db", "r+b") as f:
    f.seek((root - 1) * page)
    f.write(b"\xff" * 64)
PY
# case | what check-db must name
while IFS='|' read -r name expected; do
  if "$server" check-db --db "$work/$name.db" >"$work/$name.out" 2>&1; then
    fail "check-db passes the $name case: $(cat "$work/$name.out")"
  fi
  grep -qF -- "$expected" "$work/$name.out" || fail "check-db on the $name case says: $(cat "$work/$name.out")"
done <<'TABLE'
balance|member p3: balance
below-zero|member q4: balance -1 yuan is below zero
withdrawal-lost|member p2: balance
payment-missing|rebate 2: its payment is missing
wrong-inviter|rebate 3: it went to a member who is not the payer's inviter
cycle|invite cycle: 
gap|draws missing after
unsound-draw|draw 
corrupt|integrity: 
TABLE
# A file that is no database at all, and a missing one.
head -c 8192 /dev/urandom >"$work/noise.db"
"$server" check-db --db "$work/noise.db" >"$work/noise.out" 2>&1 && fail "check-db passes noise"
grep -q 'integrity: ' "$work/noise.out" || fail "check-db on noise says: $(cat "$work/noise.out")"
"$server" check-db --db "$work/missing.db" >"$work/missing.out" 2>&1 && fail "check-db passes a missing file"
[ ! -e "$work/missing.db" ] || fail "check-db made the missing database"
# A PostgreSQL database is backed up with PostgreSQL's tools.
"$server" backup --db postgresql://qamrotix@db.invalid/qamrotix --to "$work/pg.db" >"$work/pg.out" 2>&1 &&
  fail "backup of a PostgreSQL URL succeeded"
grep -q 'pg_dump -Fc' "$work/pg.out" && grep -q 'pg_basebackup' "$work/pg.out" || fail "backup of PostgreSQL says: $(cat "$work/pg.out")"

# A backup over the database itself is refused and leaves it be.
"$server" backup --db "$work/site.db" --to "$work/./site.db" >"$work/self.out" 2>&1 && fail "a backup replaced its own database"
grep -q 'the database itself' "$work/self.out" || fail "a backup over its database says: $(cat "$work/self.out")"
"$server" check-db --db "$work/site.db" >/dev/null || fail "the site after a refused backup fails check-db"

# With a PostgreSQL cluster (server.pg.backup_restore): the same books moved
# there pass check-db on the URL, and a balance changed there is named.
if [ -n "${QX_TEST_PG_STATE:-}" ]; then
  cluster="$(cat "$QX_TEST_PG_STATE/url")"
  name="qxt_backup_$$"
  pg="${cluster%/*}/$name"
  psql -q "$cluster" -c "CREATE DATABASE $name" >/dev/null || fail "could not create a PostgreSQL database"
  drop_pg() { psql -q "$cluster" -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" >/dev/null 2>&1 || true; }
  "$server" migrate --from "$work/site.db" --to "$pg" >/dev/null || { drop_pg; fail "could not move the site"; }
  "$server" check-db --db "$pg" >"$work/pg-check.out" || { drop_pg; fail "check-db on PostgreSQL: $(cat "$work/pg-check.out")"; }
  psql -q "$pg" -c "UPDATE members SET balance_cents = balance_cents + 1 WHERE account = 'p3'" >/dev/null
  "$server" check-db --db "$pg" >"$work/pg-broken.out" && { drop_pg; fail "check-db on PostgreSQL passes a wrong balance"; }
  grep -q 'member p3: balance' "$work/pg-broken.out" || { drop_pg; fail "check-db on PostgreSQL says: $(cat "$work/pg-broken.out")"; }
  drop_pg
  echo "PASS on PostgreSQL: $(cat "$work/pg-check.out")"
  exit 0  # the rest is SQLite's, run by server.backup_restore
fi

# 2. A backup under load. Credits of known amounts, one after the other,
# each logged with its rebate once the command has stored it; members
# withdrawing and the operator paying out meanwhile.
start_server "$work/site.db"
: >"$work/credits.log"
(
  for n in $(seq 1 40); do
    i=$((n % 4 + 1))
    amount="$((n * 7 % 90 + 10)).$(printf '%02d' $((n * 37 % 100)))"
    "$server" credit --db "$work/site.db" "q$i" "$amount" >"$work/credit.$n" 2>&1 || { echo "credit $n failed" >&2; exit 1; }
    rebate="$(sed -n 's/.*; rebate \([0-9.]*\) yuan to .*/\1/p' "$work/credit.$n")"
    echo "$n $amount $rebate" >>"$work/credits.log"
  done
) &
credit_pid=$!
(
  while kill -0 "$credit_pid" 2>/dev/null; do
    for i in 1 2 3 4; do withdraw "p$i" 1 >/dev/null || true; done
    "$server" withdrawals --db "$work/site.db" list 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 }' |
      while read -r id; do "$server" withdrawals --db "$work/site.db" pay "$id" >/dev/null 2>&1 || true; done
  done
) &
withdraw_pid=$!
load_pids="$credit_pid $withdraw_pid"
# The backup once some credits are in, while both loops run.
for _ in $(seq 1 600); do
  [ "$(wc -l <"$work/credits.log")" -ge 10 ] && break
  kill -0 "$credit_pid" 2>/dev/null || fail "the credits stopped early"
  sleep 0.1
done
"$server" backup --db "$work/site.db" --to "$work/backup.db" >"$work/backup.out" || fail "backup: $(cat "$work/backup.out")"
wait "$credit_pid" || fail "a credit failed under load"
wait "$withdraw_pid" || true
load_pids=""
[ "$(stat -c %a "$work/backup.db")" = 600 ] || fail "the backup's mode is $(stat -c %a "$work/backup.db")"
ls -a "$work" | grep -q '\.part' && fail "the backup left its temporary file"
[ ! -e "$work/backup.db-wal" ] || fail "the backup came with a WAL file"
"$server" check-db --db "$work/site.db" >"$work/site-check.out" || fail "the site after the load: $(cat "$work/site-check.out")"
"$server" check-db --db "$work/backup.db" >"$work/backup-check.out" || fail "the backup: $(cat "$work/backup-check.out")"

# The source at the moment of the backup: the credits before it (the four of
# part 1 and a prefix of the log), the withdrawals as they were.
payments="$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT COUNT(*) FROM payments').fetchone()[0])" "$work/backup.db")"
taken=$((payments - 4))
[ "$taken" -lt 40 ] || echo "note: the backup holds all 40 credits; the load ended first" >&2
[ "$taken" -ge 10 ] || fail "the backup holds only $taken credits"

# The restore, as docs/running-a-site.md has it: stop the service, put the copy
# in place (without the old WAL), check it, start.
stop_server
rm -f "$work/site.db-wal" "$work/site.db-shm"
install -m 0600 "$work/backup.db" "$work/site.db"
"$server" check-db --db "$work/site.db" >/dev/null || fail "the restored file fails check-db"
start_server "$work/site.db"
"$server" stats --db "$work/site.db" >"$work/stats-restored.out"
python3 - "$work/credits.log" "$taken" "$work/stats-restored.out" <<'PY' || fail "stats do not match the source"
import re, sys
from decimal import Decimal
log, taken, stats = sys.argv[1], int(sys.argv[2]), open(sys.argv[3]).read()
fen = lambda yuan: int(Decimal(yuan) * 100)
part1 = (10151, 10252, 10353, 10454)  # rebates: 20% of each, rounded down
rows = [line.split() for line in open(log)][:taken]
payments = sum(fen(r[1]) for r in rows) + sum(part1)
rebates = sum(fen(r[2]) for r in rows) + sum(c // 5 for c in part1)
got = tuple(fen(re.search(name + r": ([0-9.]+) yuan", stats).group(1)) for name in ("payments", "rebates"))
if got != (payments, rebates):
    sys.exit(f"after the restore payments {got[0]} fen, rebates {got[1]} fen; the source had {payments} and {rebates}")
PY
# The restored server serves the members their wallets.
member p1 "/payjs/dl.php?cz=tx" | grep -q . || fail "p1's wallet is empty after the restore"
stop_server
echo "PASS: 9 broken cases named; backup under load held $taken credits; $(cat "$work/backup.out")"
