#!/usr/bin/env bash
# Runs every test: the format check, the C++ unit and integration tests, the
# interface tests and the black-box tests of the real program (all of
# scripts/check.sh, with every black-box suite), then the C++ tests once more
# under sanitizers and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

ORVIK_ALL_SUITES=1 scripts/check.sh || status=1

echo "== C++ tests under sanitizers, and the fuzz targets"
tests/run-sanitizers.sh || status=1

exit $status
