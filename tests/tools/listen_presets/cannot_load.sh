#!/usr/bin/env bash
# listen_presets with files it cannot load among those it can: each is named on the error stream
# with the reason, the others are played, and the exit code is 1; with only loadable files, 0.
#   cannot_load.sh LISTEN_PRESETS PRESETS_FOLDER
set -uo pipefail
program=$1 presets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "listen_presets_cannot_load: $*"; exit 1; }

printf 'not a preset\n' >"$work/notes.tfx"
"$program" "$presets/FM Bell.tfx" "$work/missing.tfx" "$work/*.tfx" "$work/notes.tfx" \
  >"$work/out" 2>"$work/err"
code=$?
[ $code = 1 ] || fail "exit $code with files it cannot load, not 1"
expected="listen_presets: $work/missing.tfx: cannot load (No such file or directory)
listen_presets: $work/*.tfx: cannot load (No such file or directory; no file matches this pattern)
listen_presets: $work/notes.tfx: cannot load (not a Quillarvent preset)
listen_presets: 3 of 4 files could not be loaded"
[ "$(cat "$work/err")" = "$expected" ] || fail "its error stream was:
$(cat "$work/err")
and not:
$expected"
# The header and the one preset that loads, and nothing of the others.
[ "$(wc -l <"$work/out")" = 2 ] && grep -q '^FM Bell.tfx ' "$work/out" || fail "its listing was:
$(cat "$work/out")"

"$program" "$presets/FM Bell.tfx" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] && [ ! -s "$work/err" ] || fail "exit $code with a preset that loads: $(cat "$work/err")"
exit 0
