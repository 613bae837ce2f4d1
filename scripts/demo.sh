#!/bin/sh
# The main job on a fresh machine: install what is needed, build the plug-in and the
# command-line host, and render the built-in demo signal through several factory
# programs into WAV files under ./out/ (or the folder given).
set -eu
cd "$(dirname "$0")/.."

out="${1:-out}"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target Soravel soravel-host
./build/soravel-host info build/Soravel/Soravel.so
./build/soravel-host demo --plugin build/Soravel/Soravel.so "$out"
