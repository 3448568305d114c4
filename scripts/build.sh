#!/usr/bin/env bash
# Builds the interface bundle (when present) and the native program at build/orvik.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -f ui/package.json ]]; then
  (cd ui && npm run --silent build)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
