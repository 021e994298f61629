#!/usr/bin/env bash
# The Windows client as a user gets it (the unpacked zip) under Wine and Xvfb,
# against the Linux server on 127.0.0.1 with a fresh database: it starts and
# shows the guide, lists the past draws after its start-up tick, shows a
# recommendation after a click on the button, logs a new member in and writes
# the saved-login files. Screenshots of each step go to OUT. First the exe is
# checked for its icon and version resources.
# With QX_SMOKE_INSTALLER=SETUP.exe it also goes through the installer's pages
# (screenshots), installs and uninstalls silently (the uninstall entry names
# icon, version, publisher and size; the installed size stays below
# QX_SMOKE_MAX_INSTALLED_KB), and installs into a folder holding a file of the
# player's, which the uninstaller leaves in place.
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

# The exe carries the product's icon and its version (Explorer's properties,
# shortcuts, Programs and Features): windres reads its resources back.
resources=$work/resources.rc
x86_64-w64-mingw32-windres -i "$client/qamrotix.exe" -O rc -o "$resources" 2>/dev/null ||
  fail "windres cannot read the resources of qamrotix.exe"
# The group icon Qt gives every window, with its nine sizes.
grep -q 'Name: "IDI_ICON1"' "$resources" && [ "$(grep -c 'RT_ICON \*/' "$resources")" -ge 9 ] ||
  fail "qamrotix.exe has no icon IDI_ICON1 with nine sizes"
grep -q 'VERSIONINFO' "$resources" || fail "qamrotix.exe has no version resource"
# windres writes the Chinese of the product name as \x escapes.
for value in '"ProductVersion", "4.2"' '"CompanyName", "Qalmor"' \
  '"ProductName", L"Qalmor\x53cc\x8272\x7403\x8350\x53f7\x5668"'; do
  grep -qF "$value" "$resources" || fail "the version resource lacks $value"
done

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
# The window whose title is TITLE alone (the installer's pages).
shot_window() { sleep 1; import -display "$DISPLAY" -window "$(window "$1")" "$out/$2.png"; }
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

# The recommend button sits at the bottom of the middle column (the window's
# size read again: Wine may apply the guide's end in two steps); a
# recommendation is a data request with kz=. On a loaded machine a click can
# land before the window takes input again, so one that asked nothing is
# given again, at most three times.
asked=$(count 'index.php?.*kz=')
for _ in 1 2 3; do
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdo mousemove --window "$main" 682 $((HEIGHT - 61)) click 1
  wait_for 20 more_than 'index.php?.*kz=' "$asked" && break
done
more_than 'index.php?.*kz=' "$asked" || fail "a click on the recommend button asked nothing"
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

# The installer: first its pages as a player sees them (screenshots), then
# silent runs, as a user without administrator rights.
if [ -n "${QX_SMOKE_INSTALLER:-}" ]; then
  for pid in "${pids[@]:2}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  users=$prefix/drive_c/users
  programs() { find "$users" -path '*/Programs/qamrotix' -type d | head -n 1; }
  # The pages as a player clicks through them, with screenshots for the
  # docs/playing.md: driven by key presses after each page is drawn, so only on
  # request (QX_SMOKE_INSTALLER_PAGES=1); the silent runs below check what
  # the installer writes and the uninstaller takes away.
  if [ "${QX_SMOKE_INSTALLER_PAGES:-0}" = 1 ]; then
    title='^Qalmor双色球荐号器 4.2 安装'
    "$wine_run" "$QX_SMOKE_INSTALLER" >"$work/setup.log" 2>&1 &
    setup=$!
    wait_for 60 shown "$title" || fail "the installer showed no window"
    page=1
    for name in welcome licence folder; do
      sleep 1  # the page drawn
      shot_window "$title" "installer-$page-$name"
      xdo key --window "$(window "$title")" Return
      page=$((page + 1))
    done
    installed_exe() { test -n "$(programs)" && test -f "$(programs)/uninstall.exe"; }
    wait_for 60 installed_exe || fail "the installer's pages installed nothing"
    sleep 2  # the progress page turns to the finish page by itself
    shot_window "$title" "installer-4-finish"
    # Finish with "运行 Qalmor双色球荐号器" ticked starts the program.
    xdo key --window "$(window "$title")" Return
    wait_for 60 shown '^Qalmor双色球荐号器v' || fail "the finish page did not start the program"
    wait "$setup" || true
    "$wine_run" taskkill /f /im qamrotix.exe >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    installed=$(programs)
    # The uninstaller's page says the player's files stay.
    "$wine_run" "$installed/uninstall.exe" >/dev/null 2>&1 &
    # (It copies itself away and starts again from there first.)
    untitle='^Qalmor双色球荐号器 4.2 卸载'
    wait_for 60 shown "$untitle" || fail "the uninstaller showed no window: $(xdotool search --name . getwindowname %@ 2>/dev/null | head)"
    shot_window "$untitle" "uninstaller-confirm"
    xdo key --window "$(window "$untitle")" Return
    wait_for 30 test ! -e "$installed/qamrotix.exe" || fail "the uninstaller's pages left the program behind"
    # Its last page waits for 关闭.
    sleep 1
    [ -z "$(window "$untitle")" ] || xdo key --window "$(window "$untitle")" Return
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  fi

  "$wine_run" "$QX_SMOKE_INSTALLER" /S >/dev/null 2>&1 || fail "the installer failed"
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  installed=$(programs)
  [ -n "$installed" ] && [ -f "$installed/qamrotix.exe" ] && [ -f "$installed/uninstall.exe" ] &&
    [ -f "$installed/platforms/qwindows.dll" ] || fail "the installer left no program in the user's programs folder"
  size_kb=$(du -sk "$installed" | cut -f1)
  echo "smoke: installed size ${size_kb} KB" >&2
  [ "$size_kb" -lt "${QX_SMOKE_MAX_INSTALLED_KB:-40000}" ] ||
    fail "the installed program takes ${size_kb} KB, more than ${QX_SMOKE_MAX_INSTALLED_KB:-40000}"
  # Programs and Features reads the uninstall entry (the registry is on disk
  # once the wineserver has gone).
  entry=$(awk '/^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\qamrotix\]/{on=1; next} /^\[/{on=0} on' \
    "$prefix/user.reg")
  for value in '"DisplayVersion"="4.2"' '"Publisher"="Qalmor"' '"DisplayIcon"=".*qamrotix.exe,0"' '"EstimatedSize"=dword:'; do
    grep -q "$value" <<<"$entry" || fail "the uninstall entry lacks $value: $entry"
  done
  "$wine_run" "$installed/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
  # NSIS's uninstaller copies itself away and runs from there: wait for it.
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  wait_for 20 test ! -e "$installed/qamrotix.exe" || fail "the uninstaller left the program behind"
  wait_for 20 test ! -e "$installed" || fail "the uninstaller left files in its folder: $(find "$installed" | head)"

  # A folder of the player's own: the uninstaller takes its files and leaves
  # the player's file, and the folder with it.
  mkdir -p "$prefix/drive_c/qxtest"
  echo "the player's own" >"$prefix/drive_c/qxtest/keep.txt"
  "$wine_run" "$QX_SMOKE_INSTALLER" /S '/D=C:\qxtest' >/dev/null 2>&1 || fail "the installer into C:\qxtest failed"
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  [ -f "$prefix/drive_c/qxtest/qamrotix.exe" ] || fail "nothing was installed into C:\qxtest"
  "$wine_run" "$prefix/drive_c/qxtest/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller in C:\qxtest failed"
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  wait_for 20 test ! -e "$prefix/drive_c/qxtest/qamrotix.exe" || fail "the uninstaller left the program in C:\qxtest"
  left=$(cd "$prefix/drive_c/qxtest" && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "./keep.txt " ] && grep -q "the player's own" "$prefix/drive_c/qxtest/keep.txt" ||
    fail "after the uninstall C:\qxtest holds: $left"
fi
echo "smoke: passed" >&2
