#!/usr/bin/env bash
# Builds qamrotix-server's Debian package from the built binary and checks it
# as an operator's machine would take it: its contents and conffiles, lintian
# without errors, the systemd units verified and the server's security
# exposure, then the service's own command line with its settings file and
# the daily backup's, run as the package's user on its socket against a
# scratch root (the test machines do not run systemd).
# Usage: server_package_test.sh SERVER_BINARY
# Exit 77 (skipped) only when dpkg-deb or systemd-analyze is missing.
set -euo pipefail
server="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in dpkg-deb dpkg-shlibdeps systemd-analyze; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done
work="$(mktemp -d /tmp/qx-server-package-XXXXXX)"
chmod 755 "$work"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb="$("$root/packaging/server/build-deb" "$server" "$work/out")"
[ "$(basename "$deb")" = "qamrotix-server_4.2_$(dpkg --print-architecture).deb" ] || fail "the package is named $deb"

# What the package installs, each with its mode.
dpkg-deb -c "$deb" | awk '{ sub("^\\./", "/", $6); print $1, $6 }' >"$work/contents"
while read -r mode path; do
  grep -qx -- "$mode $path" "$work/contents" || fail "the package lacks $mode $path: $(cat "$work/contents")"
done <<'LIST'
-rwxr-xr-x /usr/bin/qamrotix-server
-rw-r--r-- /usr/lib/systemd/system/qamrotix-server.service
-rw-r--r-- /usr/lib/systemd/system/qamrotix-server-backup.service
-rw-r--r-- /usr/lib/systemd/system/qamrotix-server-backup.timer
-rw-r--r-- /usr/lib/sysusers.d/qamrotix-server.conf
-rw-r--r-- /usr/lib/tmpfiles.d/qamrotix-server.conf
-rw-r--r-- /etc/default/qamrotix-server
-rw-r--r-- /etc/nginx/sites-available/qamrotix
-rw-r--r-- /etc/nginx/snippets/qamrotix-proxy.conf
-rw-r--r-- /usr/share/doc/qamrotix-server/copyright
-rw-r--r-- /usr/share/doc/qamrotix-server/changelog.gz
-rw-r--r-- /usr/share/doc/qamrotix-server/running-a-site.md.gz
-rw-r--r-- /usr/share/doc/qamrotix-server/commands.md.gz
LIST
# The nginx site is an example: nothing enables it, and no database or state
# comes in the package (the service makes them).
if grep -E ' /(etc/nginx/sites-enabled|var/lib|run)/' "$work/contents"; then fail "the package enables or ships state"; fi
dpkg-deb -f "$deb" Depends | grep -q 'libsqlite3-0' || fail "Depends lacks the libraries: $(dpkg-deb -f "$deb" Depends)"
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
printf '%s\n' /etc/default/qamrotix-server /etc/nginx/sites-available/qamrotix /etc/nginx/snippets/qamrotix-proxy.conf |
  cmp -s - "$work/control/conffiles" || fail "conffiles: $(cat "$work/control/conffiles")"
for script in postinst prerm postrm; do
  sh -n "$work/control/$script" || fail "$script does not parse"
done
# Removal keeps the database; only purge deletes it.
awk '/"\$1" = remove/,/^fi/' "$work/control/postrm" | grep -q 'var/lib/qamrotix' && fail "postrm deletes the database on remove"
awk '/"\$1" = purge/,/^fi/' "$work/control/postrm" | grep -q 'rm -rf /var/lib/qamrotix' || fail "postrm keeps the database on purge"

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.out" 2>&1 || true
  if grep -q '^E: ' "$work/lintian.out"; then fail "lintian reports errors: $(grep '^E: ' "$work/lintian.out")"; fi
  grep -q 'qamrotix-server' "$work/lintian.out" || [ ! -s "$work/lintian.out" ] ||
    fail "lintian did not run: $(head -5 "$work/lintian.out")"
else
  echo "note: lintian is not installed (scripts/setup installs it); not run" >&2
fi

# The units, against a scratch root that holds the package and the system's
# own units (the targets they name).
target="$work/root"
dpkg-deb -x "$deb" "$target"
cp -rn /usr/lib/systemd/system/. "$target/usr/lib/systemd/system/"
units="$target/usr/lib/systemd/system"
systemd-analyze verify --root="$target" "$units/qamrotix-server.service" "$units/qamrotix-server-backup.service" \
  "$units/qamrotix-server-backup.timer" >"$work/verify.out" 2>&1 || fail "systemd-analyze verify: $(cat "$work/verify.out")"
[ ! -s "$work/verify.out" ] || fail "systemd-analyze verify complains: $(cat "$work/verify.out")"
exposure() {
  systemd-analyze security --offline=yes --root="$target" "$units/$1" |
    sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p'
}
score="$(exposure qamrotix-server.service)"
backup_score="$(exposure qamrotix-server-backup.service)"
echo "security exposure: qamrotix-server.service $score, qamrotix-server-backup.service $backup_score"
# The server keeps the network (the draw feed, PostgreSQL) and stays at 1.1;
# a dropped hardening line shows here.
awk -v s="$score" 'BEGIN { exit !(s != "" && s <= 1.1) }' || fail "the server's exposure is $score, above 1.1"
awk -v s="$backup_score" 'BEGIN { exit !(s != "" && s < 1.0) }' || fail "the backup's exposure is $backup_score"

# The service's command line, as systemd would run it: ExecStart with the
# settings file's variables, as the package's user with nginx's group, in
# the folders systemd makes, with every path under the scratch root.
exec_line() { sed -n 's/^ExecStart=//p' "$units/$1"; }
settings="$target/etc/default/qamrotix-server"
grep -q '^QAMROTIX_DB=/var/lib/qamrotix/qamrotix.db$' "$settings" || fail "the settings file names another database"
in_root() { sed "s|/run/|$target/run/|g; s|/var/|$target/var/|g; s|/usr/bin/|$target/usr/bin/|g"; }
environment=()
while IFS= read -r line; do
  case $line in '#'* | '') continue ;; esac
  value="${line#*=}"
  value="${value#\"}"
  value="${value%\"}"
  environment+=("${line%%=*}=$(printf '%s' "$value" | in_root)")
done <"$settings"
as_service=()
uid="$(id -u)"
gid="$(id -g)"
if [ "$uid" = 0 ]; then
  # The user as sysusers.d makes it, in the scratch root's own user files.
  mkdir -p "$target/etc"
  cp /etc/passwd /etc/group "$target/etc/"
  grep -q '^www-data:' "$target/etc/group" || echo 'www-data:x:33:' >>"$target/etc/group"
  systemd-sysusers --root="$target" "$target/usr/lib/sysusers.d/qamrotix-server.conf" ||
    fail "systemd-sysusers could not make the user"
  uid="$(awk -F: '$1 == "qamrotix" { print $3 }' "$target/etc/passwd")"
  gid="$(awk -F: '$1 == "www-data" { print $3 }' "$target/etc/group")"
  awk -F: '$1 == "www-data"' "$target/etc/group" | grep -q 'qamrotix' || fail "qamrotix is not in the group www-data"
  [ -n "$uid" ] && [ "$uid" != 0 ] || fail "no qamrotix user"
  as_service=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --no-new-privs)
else
  echo "note: not root; the service's command line runs as $(id -un)" >&2
fi
# RuntimeDirectory, StateDirectory and the backup folder of tmpfiles.d.
install -d -m 0750 -o "$uid" -g "$gid" "$target/run/qamrotix"
install -d -m 0700 -o "$uid" -g "$gid" "$target/var/lib/qamrotix" "$target/var/backups/qamrotix"
grep -q '^d /var/backups/qamrotix 0700 qamrotix www-data -$' "$target/usr/lib/tmpfiles.d/qamrotix-server.conf" ||
  fail "tmpfiles.d makes another backup folder"
# systemd splits an unbraced $VARIABLE into words and drops an empty one.
read -r -a serve_line <<<"$(exec_line qamrotix-server.service | in_root | sed 's/\$QAMROTIX_OPTIONS//')"
(cd "$target/var/lib/qamrotix" && umask 0077 &&
  exec env -i PATH=/usr/bin:/bin "${environment[@]}" "${as_service[@]}" "${serve_line[@]}") \
  >"$work/serve.out" 2>"$work/serve.log" &
server_pid=$!
socket="$target/run/qamrotix/qamrotix.sock"
for _ in $(seq 1 300); do
  grep -q "listening on unix:" "$work/serve.out" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the service did not start: $(cat "$work/serve.log")"
  sleep 0.1
done
grep -qx "listening on unix:$socket" "$work/serve.out" || fail "the service listens elsewhere: $(cat "$work/serve.out")"
db="$target/var/lib/qamrotix/qamrotix.db"
[ "$(stat -c '%u %a' "$db")" = "$uid 600" ] || fail "the database is $(stat -c '%U %a' "$db")"
[ "$(stat -c '%u %g %a' "$socket")" = "$uid $gid 660" ] || fail "the socket is $(stat -c '%U %G %a' "$socket")"
status="$(curl -s -o "$work/home.html" -w '%{http_code}' --max-time 10 --unix-socket "$socket" 'http://localhost/')"
[ "$status" = 200 ] && grep -q 'lang="zh-CN"' "$work/home.html" || fail "the service answered $status on its socket"

# The daily backup's command line on the running service's database, with
# 15 older copies in the folder: 14 remain, the oldest went.
for day in $(seq -w 1 15); do
  install -m 0600 -o "$uid" -g "$gid" /dev/null "$target/var/backups/qamrotix/qamrotix-202601${day}-041500.db"
done
read -r -a backup_line <<<"$(exec_line qamrotix-server-backup.service | in_root)"
(cd "$target/var/lib/qamrotix" && umask 0077 &&
  exec env -i PATH=/usr/bin:/bin "${environment[@]}" "${as_service[@]}" "${backup_line[@]}") >"$work/backup.out" 2>&1 ||
  fail "the backup failed: $(cat "$work/backup.out")"
copies=("$target"/var/backups/qamrotix/qamrotix-*.db)
[ "${#copies[@]}" = 14 ] || fail "the backup folder holds ${#copies[@]} copies: $(ls "$target/var/backups/qamrotix")"
[ ! -e "$target/var/backups/qamrotix/qamrotix-20260101-041500.db" ] || fail "the oldest copy was kept"
[ ! -e "$target/var/backups/qamrotix/qamrotix-20260102-041500.db" ] || fail "the second oldest copy was kept"
newest="${copies[13]}"
[ "$(stat -c '%u %a' "$newest")" = "$uid 600" ] || fail "the backup is $(stat -c '%U %a' "$newest")"
"$server" check-db --db "$newest" >"$work/check.out" || fail "the backup fails check-db: $(cat "$work/check.out")"
echo "PASS: $(basename "$deb"), exposure $score; service on its socket as uid $uid; $(cat "$work/check.out")"
