#!/usr/bin/env bash
# Builds the named targets (default: the unit tests and the fuzz targets) in
# a build folder of their own, build-sanitizers/ unless ORVIK_SANITIZER_BUILD_DIR
# says otherwise: clang, AddressSanitizer and UndefinedBehaviorSanitizer (any
# report ends the program), and libFuzzer's coverage instrumentation, which
# the fuzz targets need and the unit tests do not mind. One build serves
# both, so the core is compiled once more, not twice. The normal build in
# build/ is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${ORVIK_SANITIZER_BUILD_DIR:-build-sanitizers}
sanitizers=-fsanitize=address,undefined
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g -fno-omit-frame-pointer" \
    "-DCMAKE_CXX_FLAGS=$sanitizers,fuzzer-no-link -fno-sanitize-recover=all" \
    "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$sanitizers" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$sanitizers" \
    -DORVIK_FUZZ=ON -DORVIK_BENCHMARKS=OFF -DBUILD_TESTING=ON >/dev/null
fi
if (($#)); then targets=("$@"); else targets=(orvik_tests config_reader_fuzz mcp_request_fuzz); fi
cmake --build "$dir" --target "${targets[@]}"
