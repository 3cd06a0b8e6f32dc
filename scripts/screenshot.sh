#!/usr/bin/env bash
# Photographs the stand-alone pedal, as a new instance opens it (735 x 735), on a private virtual
# display and writes the editor's pixels to docs/tessivane-735.png (or the given file). Run by hand
# after building the Standalone (./scripts/run.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."

app=build/plugin/Tessivane_artefacts/Release/Standalone/Tessivane
out=${1:-docs/tessivane-735.png}
[ -x "$app" ] || { echo "build the Standalone first: cmake --build build --target Tessivane_Standalone" >&2; exit 1; }

work=$(mktemp -d)
server=
pedal=
cleanup() {
  [ -z "$pedal" ] || kill "$pedal" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1100x1000x24 -fbdir "$work" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

# A private home: no saved stand-alone settings, so the pedal opens as a new instance does.
HOME="$work" DISPLAY=":$(cat "$work/display")" "$app" >/dev/null 2>&1 &
pedal=$!
sleep 8
python3 scripts/xwd_to_png.py "$work/Xvfb_screen0" "$out" 735
echo "wrote $out"
