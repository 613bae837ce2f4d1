#!/bin/sh
# The main job on a fresh machine: install what is needed, build the plug-in and the
# command-line host, and render the built-in demo signal through several factory
# programs into WAV files under ./out/ (or the folder given), then open the plug-in's editor
# with that signal playing through "Stereo Delay" and write its picture to editor.png there
# (on the X display in DISPLAY, or on a private virtual one when there is none).
set -eu
cd "$(dirname "$0")/.."

out="${1:-out}"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target Soravel soravel-host
./build/soravel-host info build/Soravel/Soravel.so
./build/soravel-host demo --plugin build/Soravel/Soravel.so "$out"
set -- ./build/soravel-host edit build/Soravel/Soravel.so "$out/demo-input.wav" \
    --program "Stereo Delay" --screenshot "$out/editor.png"
if [ -z "${DISPLAY:-}" ]; then
    set -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$@"
fi
"$@"
