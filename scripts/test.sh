#!/usr/bin/env bash
# Runs every test: the format check, the C++ unit and integration tests, the
# interface tests, and the black-box tests of the real program.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

echo "== format (clang-format)"
scripts/check-format.sh || status=1

echo "== C++ tests (ctest)"
ctest --test-dir build --output-on-failure -j2 || status=1

if [[ -f ui/package.json ]]; then
  echo "== interface tests (vitest)"
  (cd ui && npm test) || status=1
fi

echo "== C++ tests under sanitizers, and the fuzz targets"
tests/run-sanitizers.sh || status=1

for suite in e2e/run-*.sh; do
  [[ -e $suite ]] || continue
  echo "== black-box: $suite"
  bash "$suite" || status=1
done

exit $status
