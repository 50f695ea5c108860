#!/usr/bin/env bash
# One real click through the virtual display: our test host opens the plug-in's editor, xdotool
# clicks the "Unison" button where the display shows it, and the host sees the parameter move.
#   ClickThroughDisplay.sh VSTHOST.exe PLUGIN.dll
# Runs under scripts/test's environment (wine prefix and server, QV_DISPLAY).
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
host=$1
plugin=$2
: "${QV_DISPLAY:?the virtual display of scripts/test}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/script.txt" <<'SCRIPT'
load
rate 44100
block 512
resume
print param 8
editor open
editor idle 120000 until 8
print param 8
editor close
close
SCRIPT
windowsScript="Z:${work//\//\\}\\script.txt"  # wine's drive Z: is the root
QV_WANT_DISPLAY=1 "$here/scripts/wine-exec" "$host" "$plugin" "$windowsScript" \
  > "$work/out.txt" 2>&1 &
pid=$!
# The editor's top left corner on the screen, once the window is up (however long a loaded
# machine takes; two minutes at most).
origin=
start=$SECONDS
while [ $((SECONDS - start)) -lt 120 ]; do
  origin=$(grep -m1 '^editor at ' "$work/out.txt" 2>/dev/null | tr -d '\r' || true)
  [ -n "$origin" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.02
done
if [ -z "$origin" ]; then
  echo "the editor did not open:"; cat "$work/out.txt"; kill $pid 2>/dev/null || true; exit 1
fi
read -r _ _ x y <<<"$origin"
# The middle of the "Unison" button, (317, 30, 380, 41) in the editor; clicked once the display
# has the editor's window there (the pointer is over a window other than the root).
window_under() { DISPLAY=$QV_DISPLAY xdotool mousemove --sync "$1" "$2" getmouselocation --shell | sed -n 's/^WINDOW=//p'; }
root_window=$(window_under 0 0)
start=$SECONDS
while [ "$(window_under $((x + 348)) $((y + 35)))" = "$root_window" ]; do
  [ $((SECONDS - start)) -lt 120 ] && kill -0 $pid 2>/dev/null || { echo "the display never showed the editor"; kill $pid 2>/dev/null || true; exit 1; }
  sleep 0.05
done
DISPLAY=$QV_DISPLAY xdotool click 1
if ! timeout 180 tail --pid=$pid -f /dev/null; then
  echo "the host did not finish"; kill $pid 2>/dev/null || true; exit 1
fi
wait $pid || { echo "the host failed:"; cat "$work/out.txt"; exit 1; }
expected='param 8 Unison = 0 (Off)
editor at X Y
param 8 Unison = 1 (On)'
got=$(sed -e 's/\r$//' -e 's/^editor at .*/editor at X Y/' "$work/out.txt")
if [ "$got" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "got:"; echo "$got"; exit 1
fi
echo "clicked Unison through the display"
