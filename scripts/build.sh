#!/usr/bin/env bash
# Builds the program at build/orvik, the interface bundle inside it, and the
# icons, tests and benchmarks. The build system knows what each output comes
# from, so an unchanged tree builds nothing (and calls no npm).
set -euo pipefail
cd "$(dirname "$0")/.."

# Configure once; later changes to the CMake files re-run it from inside the build.
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build
