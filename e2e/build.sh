# Sourced by the e2e/run-*.sh suites: the build under test and its program.
# ORVIK_BUILD_DIR picks the build (default: build), relative to the repository
# unless absolute. Ends the suite with a hint when the program is not built.
build_dir=${ORVIK_BUILD_DIR:-build}
[[ $build_dir = /* ]] || build_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/$build_dir
export ORVIK_BINARY=$build_dir/orvik
if [[ ! -x $ORVIK_BINARY ]]; then
  echo "$(basename "$0" .sh): $ORVIK_BINARY is missing; build first" >&2
  exit 1
fi
