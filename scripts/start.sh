#!/usr/bin/env bash
# Installs the dependencies, builds the program folder build/bin/ and starts
# the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x build/bin/qova-strandel ]; then
  exec build/bin/qova-strandel "$@"
fi
# Until the window lands, the program is the command-line front end.
if [ "$#" -eq 0 ]; then
  exec build/bin/qova-strandel-cli --help
fi
exec build/bin/qova-strandel-cli "$@"
