#!/usr/bin/env bash
# Times backup and check-db on a site of 100,000 members (MEMBERS=N to
# change): half of them invited by another, each invited member with a
# payment and its rebate, a withdrawal for every tenth inviter. The books
# are made with SQLite directly, consistent as the server keeps them.
# Usage: bench/server/backup_bench.sh SERVER_BINARY
set -euo pipefail
server="$1"
members="${MEMBERS:-100000}"
work="$(mktemp -d /tmp/qx-backup-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$server" stats --db "$work/site.db" >/dev/null  # the schema and the bundled draws
python3 - "$work/site.db" "$members" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
n = int(sys.argv[2])
hash_ = "$argon2id$v=19$m=65536,t=2,p=1$" + "A" * 22 + "$" + "B" * 43
balance = [0] * (n + 1)
for i in range(2, n + 1, 2):
    balance[i - 1] += (1000 + i % 5000) // 5
paid = [i for i in range(1, n + 1, 20) if balance[i] >= 100]
for i in paid:
    balance[i] -= 100
with db:
    db.executemany("INSERT INTO members(id, account, password_hash, inviter_id, depth_months, balance_cents)"
                   " VALUES (?, ?, ?, ?, 120, ?)",
                   ((i, f"m{i}", hash_, i - 1 if i % 2 == 0 else None, balance[i]) for i in range(1, n + 1)))
    db.executemany("INSERT INTO payments(id, member_id, cents) VALUES (?, ?, ?)",
                   ((i, i, 1000 + i % 5000) for i in range(2, n + 1, 2)))
    db.executemany("INSERT INTO rebates(member_id, from_member_id, payment_id, cents) VALUES (?, ?, ?, ?)",
                   ((i - 1, i, i, (1000 + i % 5000) // 5) for i in range(2, n + 1, 2)))
    db.executemany("INSERT INTO withdrawals(member_id, cents, payee, status) VALUES (?, 100, '支付宝:x|', 'paid')",
                   ((i,) for i in paid))
db.close()
PY
size="$(stat -c %s "$work/site.db")"
echo "site: $members members, $((size / 1024 / 1024)) MB"
for run in 1 2 3; do
  rm -f "$work/copy.db"
  /usr/bin/time -f "backup run $run: %e s, %M KB resident" "$server" backup --db "$work/site.db" --to "$work/copy.db" >/dev/null
done
/usr/bin/time -f "check-db: %e s, %M KB resident" "$server" check-db --db "$work/copy.db"
