#!/usr/bin/env bash
# Installs the dependencies, builds the program folder build/bin/ and opens
# the window; arguments are media files for its list.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
exec build/bin/qova-strandel "$@"
