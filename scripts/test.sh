#!/usr/bin/env bash
# Installs the dependencies, checks the formatting, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every fuzz target for
# a few seconds and then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-format.sh
cmake -S . -B build-test -G Ninja -DQS_SANITIZE=ON -DQS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test
./scripts/fuzz.sh all 5
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j 2
