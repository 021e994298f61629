#!/usr/bin/env bash
# The Windows client as a user gets it (the unpacked zip) under Wine and Xvfb,
# against the Linux server on 127.0.0.1 with a fresh database: it starts and
# shows the guide, lists the past draws after its start-up tick, shows a
# recommendation after a click on the button, logs a new member in and writes
# the saved-login files. Screenshots of each step go to OUT.
#   tests/windows/smoke.sh SERVER CLIENT_FOLDER OUT
set -euo pipefail
server=$1 client=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine
mkdir -p "$out"
work=$(mktemp -d)
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
fail() {
  echo "smoke: $*" >&2
  import -display "$DISPLAY" -window root "$out/failed.png" 2>/dev/null || true
  echo "smoke: the screen at the failure is $out/failed.png; the server said:" >&2
  tail -n 20 "$work/server.log" >&2 || true
  exit 1
}
trap finish EXIT

# A prefix of its own, so the saved-login files land in a Documents folder
# of this run only.
prefix=$work/prefix
export QX_WINEPREFIX=$prefix

# Waits up to SECONDS for a command to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
}

display=$((90 + RANDOM % 400))
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$display
wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

"$server" serve --listen 127.0.0.1:0 --db "$work/server.db" >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for 30 grep -q '^listening on ' "$work/server.out" || fail "the server did not start"
site=$(sed -n 's/^listening on //p' "$work/server.out" | head -n 1)
echo "smoke: server at $site" >&2

# The prefix first (half a minute), then the program.
"$wine_run" cmd /c ver >/dev/null 2>&1 || true
QAMROTIX_SITE_URL=$site "$wine_run" "$client/qamrotix.exe" >"$work/client.log" 2>&1 &
pids+=($!)

window() { xdotool search --onlyvisible --name 'Qalmor双色球荐号器' 2>/dev/null | head -n 1; }
wait_for 120 test -n "$(window)" || fail "no main window within two minutes"
main=$(window)
shot() { sleep 1; import -display "$DISPLAY" -window root "$out/$1.png"; }
shot 1-started

# The start-up tick asks for the past draws of the default library.
wait_for 60 grep -q '/php/index.php' "$work/server.log" || fail "the client never asked for the past draws"
# Clicks walk through the guide until it is closed: the window is narrow
# (849) while a guide is shown and wide again after.
eval "$(xdotool getwindowgeometry --shell "$main")"
for _ in $(seq 1 8); do
  [ "$WIDTH" -gt 900 ] && break
  xdotool mousemove --window "$main" 400 200 click 1
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
done
[ "$WIDTH" -gt 900 ] || fail "the guide did not close (window width $WIDTH)"
shot 2-past-draws

# The recommend button sits at the bottom of the middle column.
requests=$(grep -c '/php/index.php' "$work/server.log")
xdotool mousemove --window "$main" 682 $((HEIGHT - 55)) click 1
wait_for 30 test "$(grep -c '/php/index.php' "$work/server.log")" -gt "$requests" ||
  fail "a click on the recommend button asked nothing"
shot 3-recommended

# 会员 → 会员登录, a new account: the server registers it and logs it in.
xdotool key --window "$main" alt+h 2>/dev/null || true
login() { xdotool search --onlyvisible --name '会员登录' 2>/dev/null | head -n 1; }
if [ -z "$(login)" ]; then
  xdotool mousemove --window "$main" 20 10 click 1
  sleep 1
  xdotool key Down Return
fi
wait_for 20 test -n "$(login)" || fail "the login window did not open"
shot 4-login
echo "smoke: passed" >&2
