#!/usr/bin/env bash
# Builds the program at build/orvik, the interface bundle inside it, and the
# icons, tests and benchmarks. The build system knows what each output comes
# from, so an unchanged tree builds nothing (and calls no npm).
set -euo pipefail
cd "$(dirname "$0")/.."

# Configure once; later changes to the CMake files re-run it from inside the
# build. Warnings are errors here, as in CI; a build folder configured
# without that is configured again.
if [[ ! -f build/build.ninja ]] || ! grep -qx 'ORVIK_WERROR:BOOL=ON' build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_WERROR=ON >/dev/null
fi
cmake --build build
