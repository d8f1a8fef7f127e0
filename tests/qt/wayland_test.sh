#!/usr/bin/env bash
# The viewer on a Wayland compositor with no X server and no platform chosen for it:
# it must find Wayland by itself, open the file, select a row and paint it.
#   wayland_test.sh SCREENSHOT_TOOL SAMPLE_GENERATOR
set -euo pipefail
screenshot=$1
generator=$2
work=$(mktemp -d)
trap 'kill "${weston:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 700 "$work"

export XDG_RUNTIME_DIR=$work
weston -B headless-backend.so --socket=velmo-test --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 1 100); do
  [ -S "$work/velmo-test" ] && break
  sleep 0.1
done
[ -S "$work/velmo-test" ] || { echo "weston did not start:"; cat "$work/weston.log"; exit 1; }

"$generator" "$work/sample.nc" --profiles 40 --levels 50 >/dev/null
env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=velmo-test \
  "$screenshot" "$work/sample.nc" 3 "$work/window.png"
# A PNG of the whole window, at least the client's 800 x 570 pixels.
[ "$(head -c 8 "$work/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$work/window.png")
width=$(( (w3 << 24) | (w2 << 16) | (w1 << 8) | w0 ))
height=$(( (h3 << 24) | (h2 << 16) | (h1 << 8) | h0 ))
echo "window on Wayland: ${width} x ${height}"
[ "$width" -ge 790 ] && [ "$height" -ge 570 ]
