#!/usr/bin/env bash
# Renders every page of the maker's site in headless Chromium at a desktop
# and a phone width, against the real server on an ephemeral loopback port.
# Every request the browser makes must be answered 200 (the server's request
# log is the witness), the pages' own sub-requests must be among them, and
# each page gives a screenshot of the width asked for.
# Usage: browser_pages_test.sh SERVER_BINARY OUT_DIR
# Exit 77 (skipped) only when Chromium is missing or cannot start at all.
set -euo pipefail
server="$1"
out="$2"
mkdir -p "$out"
work="$(mktemp -d /tmp/qx-site-browser-XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

browser="$(command -v chromium || true)"
if [ -z "$browser" ]; then
  echo "SKIP: chromium is not installed (scripts/setup installs it)"
  exit 77
fi
flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --disable-extensions --mute-audio --hide-scrollbars)
if ! timeout 120 "$browser" "${flags[@]}" --user-data-dir="$work/probe" --dump-dom about:blank >"$work/probe.out" 2>&1; then
  echo "SKIP: chromium cannot run here:"
  tail -n 5 "$work/probe.out"
  exit 77
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# The server with a fresh database and a downloads folder holding the
# notice's file, logging every request to its stderr.
mkdir -p "$work/downloads"
printf 'PK stand-in' >"$work/downloads/qamrotix4.2.zip"
"$server" serve --listen 127.0.0.1:0 --db "$work/site.db" --threads 2 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 150); do
  grep -q "listening on http://127.0.0.1:" "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$work/server.log")"
  sleep 0.2
done
port="$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/server.out")"
[ -n "$port" ] || fail "the server did not say where it listens"
base="http://127.0.0.1:$port"

# name, target: the four client addresses' pages and the two others, the
# ticket check with an answer.
pages=(
  "home /"
  "record /news/news.php?class2=81"
  "rebates /news/80.html"
  "trend /zst/?n=30"
  "ticket /kj/?t=01+04+16+22+26+02+03%2B04+05%0D%0A%E8%83%86+01+04+%E6%8B%96+16+22+26+05+06+07%2B01&issue=2026096"
  "wheel /sx/"
)
sizes=("desktop 1280 1400" "phone 390 1400")

png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }

run=0
for page in "${pages[@]}"; do
  read -r name target <<<"$page"
  for size in "${sizes[@]}"; do
    read -r label width height <<<"$size"
    run=$((run + 1))
    shot="$out/site-$name-$label.png"
    dom="$work/$name-$label.html"
    rm -f "$shot"
    timeout 120 "$browser" "${flags[@]}" --user-data-dir="$work/profile-$run" --window-size="$width,$height" \
      --screenshot="$shot" --dump-dom "$base$target" >"$dom" 2>"$work/$run.err" ||
      fail "$name at $width px: chromium failed: $(tail -n 5 "$work/$run.err")"
    grep -q 'lang="zh-CN"' "$dom" || fail "$name: the rendered page has no lang=\"zh-CN\""
    grep -q '理性购彩' "$dom" || fail "$name: the rendered page lacks the reminder that draws are random"
    [ -s "$shot" ] || fail "$name at $width px: no screenshot"
    [ "$(png_width "$shot")" = "$width" ] || fail "$name at $width px: the screenshot is $(png_width "$shot") px wide"
  done
done

# 缩水与旋转矩阵 as a visitor uses it: twelve red balls and two blue ones
# ticked, 中6保5 chosen, the button clicked; the page the form posts to
# holds the proved wheel. Driven over the browser's DevTools pipe.
submitted=0
if command -v python3 >/dev/null; then
  checks='"input[name=b][value=\"07\"]","input[name=b][value=\"08\"]"'
  for n in 01 02 03 04 05 06 07 08 09 10 11 12; do checks="$checks,\"input[name=r][value=\\\"$n\\\"]\""; done
  actions="{\"check\":[$checks],\"fill\":{\"select[name=g]\":\"中6保5\"},\"click\":\"button[value=wheel]\"}"
  for size in "${sizes[@]}"; do
    read -r label width height <<<"$size"
    shot="$out/site-wheel-answer-$label.png"
    text="$work/wheel-answer-$label.txt"
    timeout 180 python3 "$(dirname "$0")/submit_form.py" "$browser" "$base/sx/" "$width" "$height" "$shot" "$actions" \
      >"$text" 2>"$work/wheel-answer-$label.err" ||
      fail "submitting /sx/ at $width px failed: $(tail -n 5 "$work/wheel-answer-$label.err")"
    grep -q '已验证：开出的 6 个红球都在所选 12 个号码中时，至少一注中 5 个（穷举 924 种开奖）' "$text" ||
      fail "the page the /sx/ form posts to at $width px shows no proved wheel: $(head -c 600 "$text")"
    grep -q '蓝球 2 个' "$text" || fail "the wheel at $width px does not name the two blues"
    [ "$(png_width "$shot")" = "$width" ] || fail "the /sx/ answer at $width px: screenshot $(png_width "$shot") px wide"
    submitted=$((submitted + 1))
  done
else
  echo "note: python3 is missing, the /sx/ form was not submitted in the browser"
fi

# The request log is complete once the server has stopped.
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=""
log="$work/server.log"
requests="$(grep -cE '^(GET|HEAD) ' "$log" || true)"
[ "$requests" -gt 0 ] || fail "the server logged no request"
bad="$(grep -E '^[A-Z-]+ ' "$log" | awk '$3 != 200' || true)"
[ -z "$bad" ] || fail "requests not answered 200:"$'\n'"$bad"
loads=$(( ${#pages[@]} * ${#sizes[@]} ))
count() { grep -cE "^GET $1 200 " "$log" || true; }
[ "$(count /site.css)" -ge "$loads" ] || fail "the stylesheet was fetched $(count /site.css) times for $loads page loads"
[ "$(count /static/main_window.png)" -ge "${#sizes[@]}" ] || fail "the home page's screenshot was not fetched by every load"
posts="$(grep -cE '^POST /sx/ 200 ' "$log" || true)"
[ "$posts" -ge "$submitted" ] || fail "the /sx/ form was posted $posts times for $submitted submissions"
echo "ok: ${#pages[@]} pages at ${#sizes[@]} widths, $requests requests, all answered 200; screenshots in $out"
