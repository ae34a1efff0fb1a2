#!/usr/bin/env bash
# Builds the Debian package qova-strandel_VERSION_ARCH.deb into build-deb/
# from an optimised build of the install rules (packaging/CMakeLists.txt).
# Install it with: sudo apt install ./build-deb/qova-strandel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs="${QS_BUILD_JOBS:-2}"
# The same optimisation as the development build, so the compiler cache
# serves most of it; cpack strips the debugging information from the package.
# A warning does not stop a package (the development builds fail on one).
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQS_BUILD_TESTS=OFF -DQS_BUILD_BENCH=OFF -DQS_WERROR=OFF
cmake --build build-deb -j "$jobs"
rm -f build-deb/qova-strandel_*.deb
(cd build-deb && cpack -G DEB)
ls build-deb/qova-strandel_*.deb
