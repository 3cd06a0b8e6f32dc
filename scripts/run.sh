#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 and LV2 bundles for this user, then starts the stand-alone
# pedal when a display is available; without one it renders a test signal through the installed
# VST3 and says where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target Tessivane_VST3 Tessivane_LV2 Tessivane_Standalone tessivane_render

artefacts=build/plugin/Tessivane_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Tessivane.vst3" "$HOME/.lv2/Tessivane.lv2"
cp -r "$artefacts/VST3/Tessivane.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Tessivane.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Tessivane.vst3 and $HOME/.lv2/Tessivane.lv2"

if [ -n "${DISPLAY:-}" ]; then
  exec "$artefacts/Standalone/Tessivane"
fi

out="$PWD/build/tessivane-demo.wav"
build/tools/tessivane_render "$HOME/.vst3/Tessivane.vst3" "$out"
echo "No display: rendered a test signal through the installed VST3 into $out"
