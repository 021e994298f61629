#!/usr/bin/env bash
# The Windows client as a user gets it (the unpacked zip) under Wine and Xvfb,
# against the Linux server on 127.0.0.1 with a fresh database: it starts and
# shows the guide, lists the past draws after its start-up tick, shows a
# recommendation after a click on the button, logs a new member in and writes
# the saved-login files. Screenshots of each step go to OUT.
# With QX_SMOKE_INSTALLER=SETUP.exe it also installs and uninstalls silently.
#   tests/windows/smoke.sh SERVER CLIENT_FOLDER OUT
set -euo pipefail
server=$1 client=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine
mkdir -p "$out"
rm -f "$out"/*.png
work=$(mktemp -d)
prefix=$work/prefix
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
fail() {
  echo "smoke: $*" >&2
  import -display "${DISPLAY:-}" -window root "$out/failed.png" 2>/dev/null || true
  echo "smoke: the screen at the failure is $out/failed.png; the server said:" >&2
  tail -n 20 "$work/server.log" >&2 || true
  exit 1
}
trap finish EXIT

# A prefix and a home of its own: Wine links the prefix's Documents folder
# into HOME, where the saved-login files must land, in this run only.
export QX_WINEPREFIX=$prefix HOME=$work/home
mkdir -p "$HOME"
# xdotool matches window titles in Chinese only in a UTF-8 locale.
export LC_ALL=C.UTF-8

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
"$wine_run" cmd /c exit >/dev/null 2>&1 || true
QAMROTIX_SITE_URL=$site "$wine_run" "$client/qamrotix.exe" >"$work/client.log" 2>&1 &
pids+=($!)

# xdotool without Xvfb's harmless complaint about the input focus.
xdo() { xdotool "$@" 2> >(grep -v 'XGetInputFocus returned' >&2); }
# The first visible window whose title is TITLE (a regular expression).
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shot() { sleep 1; import -display "$DISPLAY" -window root "$out/$1.png"; }
count() { grep -c "$1" "$work/server.log" || true; }
# Conditions wait_for checks again on each round (an argument in $(...) would
# be read once, before the first).
shown() { test -n "$(window "$1")"; }
gone() { test -z "$(window "$1")"; }
more_than() { test "$(count "$1")" -gt "$2"; }
# Answers a message box titled TITLE with KEY once it shows, and waits until it goes.
answer() {
  local title=$1 key=$2 box
  wait_for 30 shown "$title" || fail "no \"$title\" box"
  box=$(window "$title")
  xdo key --window "$box" "$key"
  wait_for 10 gone "$title" || fail "the \"$title\" box stayed after $key"
}

wait_for 120 shown '^Qalmor双色球荐号器v' || fail "no main window within two minutes"
main=$(window '^Qalmor双色球荐号器v')
shot 1-started

# The start-up tick asks for the past draws of the default library.
wait_for 60 grep -q '/php/index.php' "$work/server.log" || fail "the client never asked for the past draws"
# Clicks walk through the guide until it is closed: the window is narrow
# (849) while a guide is shown and wide again after. Then the program offers
# its manual, which is declined.
eval "$(xdotool getwindowgeometry --shell "$main")"
for _ in $(seq 1 8); do
  [ "$WIDTH" -gt 900 ] && break
  xdo mousemove --window "$main" 400 200 click 1
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
done
[ "$WIDTH" -gt 900 ] || fail "the guide did not close (window width $WIDTH)"
answer '^使用说明$' n
shot 2-past-draws

# The recommend button sits at the bottom of the middle column; a
# recommendation is a data request with kz=.
asked=$(count 'index.php?.*kz=')
xdo mousemove --window "$main" 682 $((HEIGHT - 61)) click 1
wait_for 30 more_than 'index.php?.*kz=' "$asked" || fail "a click on the recommend button asked nothing"
answer '^荐号成功$' Return
shot 3-recommended

# 注册登陆 → 会员登录; a new account with 记住密码 ticked: the server registers
# it and logs it in, and the client writes both saved-login files.
xdo mousemove --window "$main" 25 9 click 1
sleep 1
xdo mousemove --window "$main" 44 31 click 1
wait_for 20 shown '_登陆$' || fail "the login window did not open"
login=$(window '_登陆$')
xdo mousemove --window "$login" 273 64 click 1 type smoke01
xdo mousemove --window "$login" 273 112 click 1 type 12345
xdo mousemove --window "$login" 212 195 click 1
shot 4-login
xdo mousemove --window "$login" 237 236 click 1
answer '^已登陆$' Return
grep -q 'GET /payjs/dl.php?zh=-&mm=-' "$work/server.log" || fail "no login request reached the server"
saved() { test "$(find "$HOME" -name '*.dll' -type f | wc -l)" -eq 2; }
wait_for 10 saved || fail "the saved-login files were not written: $(find "$HOME" -type f | head)"
shot 5-logged-in

# The installer, silent, as a user without administrator rights: the program
# and the uninstaller land in the user's own programs folder; the uninstaller
# takes them away again.
if [ -n "${QX_SMOKE_INSTALLER:-}" ]; then
  for pid in "${pids[@]:2}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  "$wine_run" "$QX_SMOKE_INSTALLER" /S >/dev/null 2>&1 || fail "the installer failed"
  installed=$(find "$prefix/drive_c/users" -path '*/Programs/qamrotix' -type d | head -n 1)
  [ -n "$installed" ] && [ -f "$installed/qamrotix.exe" ] && [ -f "$installed/uninstall.exe" ] &&
    [ -f "$installed/platforms/qwindows.dll" ] || fail "the installer left no program in the user's programs folder"
  "$wine_run" "$installed/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
  # NSIS's uninstaller copies itself away and runs from there: wait for it.
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  wait_for 20 test ! -e "$installed/qamrotix.exe" || fail "the uninstaller left the program behind"
fi
echo "smoke: passed" >&2
