#!/usr/bin/env bash
# The inner loop, on a built tree: the format check, the C++ unit tests, the
# interface tests and the agent server's black-box suites. No sanitizer
# build, no fuzzing and no window suite: `make test` (scripts/test.sh) runs
# these steps with every black-box suite, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

# ORVIK_ALL_SUITES=1: every e2e/run-*.sh, the window suite among them.
if [[ ${ORVIK_ALL_SUITES:-0} == 1 ]]; then
  suites=(e2e/run-*.sh)
else
  suites=(e2e/run-mcp.sh e2e/run-hostile.sh)
fi

step "format (clang-format)" scripts/check-format.sh
step "C++ tests (ctest)" ctest --test-dir build --output-on-failure -j2

if [[ -f ui/package.json ]]; then
  step "interface tests (vitest)" npm --prefix ui test
  step "interface lint (eslint)" npm --prefix ui run lint
fi

for suite in "${suites[@]}"; do
  [[ -e $suite ]] || continue
  step "black-box: $suite" bash "$suite"
done

steps_end
