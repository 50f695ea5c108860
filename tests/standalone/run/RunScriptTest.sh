#!/usr/bin/env bash
# scripts/run --headless on the built program, closed as a user closes it (WM_CLOSE): the
# program exits 0 and has written its settings, seeded with the computer keyboard. A second
# start while it runs ends at once and leaves the first running.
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

# Wait for the window (the first start of a prefix creates it first).
for _ in $(seq 600); do
  [ -f "$prefix/drive_c/Program Files/Quillarvent/QuillarventStandAlone.exe" ] && break
  sleep 0.5
done
wine_in_prefix "$bin/closewindow.exe" --find "$caption" 120 || { kill $run; fail "no window"; }

# A second start ends by itself, without a window of its own.
timeout 60 bash -c 'cd "$1" && WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
  /usr/lib/wine/wine64 "C:\\Program Files\\Quillarvent\\QuillarventStandAlone.exe"' _ \
  "$prefix/drive_c/Program Files/Quillarvent" "$prefix"
second=$?
[ $second = 0 ] || { kill $run; fail "second start: exit $second"; }
kill -0 $run 2>/dev/null || fail "the first instance ended with the second"

wine_in_prefix "$bin/closewindow.exe" "$caption" 20 || { kill $run; fail "WM_CLOSE not delivered"; }
wait $run
status=$?
[ $status = 0 ] || { cat "$prefix.log" >&2; fail "exit $status"; }
[ -f "$config" ] || fail "no settings file"
grep -q $'^Midi Input Device=PC Keyboard\r$' "$config" || fail "keyboard not kept in the settings"
grep -q $'^Audio Output Device=.' "$config" || fail "no output device in the settings"
grep -q $'^Sampling Rate=44100\r$' "$config" || fail "no sampling rate in the settings"
echo "ok"
