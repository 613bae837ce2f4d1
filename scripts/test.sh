#!/bin/sh
# Installs what the project needs, builds it and runs the whole test suite.
#   scripts/test.sh               normal build in ./build
#   scripts/test.sh --sanitize    AddressSanitizer + UndefinedBehaviorSanitizer build
#   scripts/test.sh --tsan        ThreadSanitizer build of the threaded tests
# SORAVEL_BUILD_DIR chooses the build folder.
set -eu
cd "$(dirname "$0")/.."

mode="${1:-normal}"
jobs="$(nproc 2>/dev/null || echo 2)"
flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
case "$mode" in
    normal) build="${SORAVEL_BUILD_DIR:-build}" ;;
    --sanitize)
        build="${SORAVEL_BUILD_DIR:-build-asan}"
        flags="$flags -DSORAVEL_SANITIZE=ON -DSORAVEL_BENCH=OFF"
        export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
        export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
        ;;
    --tsan)
        build="${SORAVEL_BUILD_DIR:-build-tsan}"
        flags="$flags -DSORAVEL_TSAN=ON -DSORAVEL_BENCH=OFF"
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
        ;;
    *) echo "usage: $0 [--sanitize|--tsan]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
# shellcheck disable=SC2086
cmake -S . -B "$build" $flags
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
