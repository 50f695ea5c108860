#!/usr/bin/env bash
# scripts/run --headless on the built program, closed as a user closes it (WM_CLOSE): the
# program exits 0 and has written its settings, seeded with the computer keyboard. Before that,
# its window is read back from the virtual display: the whole editor with its pictures and the
# whole status bar (windowpicture; the picture is saved as pictures/standalone-window.bmp beside
# the bin folder). A second start while it runs ends at once and leaves the first running.
#   RunScriptTest.sh <bin folder> <wine prefix for the run>
set -uo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
bin=$1
prefix=$2
caption="Quillarvent StandAlone SoftSynth / FX Processor"
config="$prefix/drive_c/Program Files/Common Files/Qorda Audio/Quillarvent/Config/QuillarventConfig.txt"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Settings of an earlier run would skip the seeding.
rm -f "$config"
unset WINESERVER
export QV_RUN_BIN=$bin QV_RUN_PREFIX=$prefix
"$here/scripts/run" --headless > "$prefix.log" 2>&1 &
run=$!

wine_in_prefix() { WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" /usr/lib/wine/wine64 "$@"; }

# Wait until the run script has started the program: a wine process of ours in the prefix
# before it would create the prefix's desktop without the run's display.
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
started=0
for _ in $(seq 6000); do
  kill -0 $run 2>/dev/null || break
  for p in $(descendants $run); do
    if tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null | grep -q 'QuillarventStandAlone.exe'; then started=1; fi
  done
  [ $started = 1 ] && break
  sleep 0.1
done
[ $started = 1 ] || { cat "$prefix.log" >&2; fail "the program did not start"; }
wine_in_prefix "$bin/closewindow.exe" --find "$caption" 120 || { kill $run; fail "no window"; }

# What the display shows: the run script named its virtual display.
display=$(sed -n 's/^run: on the virtual display \(:[0-9]*\)$/\1/p' "$prefix.log" | head -1)
[ -n "$display" ] || { kill $run; cat "$prefix.log" >&2; fail "the run script named no virtual display"; }
pictures=$(cd "$bin/.." && pwd)/pictures
mkdir -p "$pictures"
DISPLAY=$display wine_in_prefix "$bin/windowpicture.exe" "$caption" "Z:$here/tests/vst/references/page_0.bmp" 0 \
  "Z:$pictures/standalone-window.bmp" 120 || { kill $run; fail "the window does not show the whole editor and status bar"; }

# A second start ends by itself, without a window of its own.
timeout 300 bash -c 'cd "$1" && WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
  /usr/lib/wine/wine64 "C:\\Program Files\\Quillarvent\\QuillarventStandAlone.exe"' _ \
  "$prefix/drive_c/Program Files/Quillarvent" "$prefix"
second=$?
[ $second = 0 ] || { kill $run; fail "second start: exit $second"; }
kill -0 $run 2>/dev/null || fail "the first instance ended with the second"

wine_in_prefix "$bin/closewindow.exe" "$caption" 120 || { kill $run; fail "WM_CLOSE not delivered"; }
wait $run
status=$?
[ $status = 0 ] || { cat "$prefix.log" >&2; fail "exit $status"; }
[ -f "$config" ] || fail "no settings file"
# The seeded key comes first (a program that found no settings would append it after the defaults).
[ "$(sed -n 3p "$config")" = $'Midi Input Device=PC Keyboard\r' ] || fail "the seeded keyboard is not the first key"
grep -q $'^Audio Output Device=.' "$config" || fail "no output device in the settings"
grep -q $'^Sampling Rate=44100\r$' "$config" || fail "no sampling rate in the settings"
echo "ok"
