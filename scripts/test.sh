#!/usr/bin/env bash
# Runs every test: the format check, the C++ unit tests, the interface tests
# and the black-box tests of the real program (all of scripts/check.sh, with
# every black-box suite), then the C++ tests once more under sanitizers and the
# fuzz targets. What failed is named again at the end of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

# check.sh names its own failed steps in the summary it is handed.
ORVIK_ALL_SUITES=1 scripts/check.sh || steps_failed=1
step "C++ tests under sanitizers, and the fuzz targets" tests/run-sanitizers.sh

steps_end
