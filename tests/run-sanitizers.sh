#!/usr/bin/env bash
# The C++ unit tests once more, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded minute of libFuzzer on each fuzz
# target (the configuration reader, the agent server's request handler),
# starting from the committed seed corpora in fuzz/corpus/. Any sanitizer
# report, crash or finding fails the run; a finding's input is kept under
# build-sanitizers/findings/ to replay with the target's binary.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${ORVIK_SANITIZER_BUILD_DIR:-build-sanitizers}
seconds=${ORVIK_FUZZ_SECONDS:-60}
status=0

scripts/build-sanitizers.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "-- unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$dir" --output-on-failure -j2 || status=1

# The request handler writes the configuration on most inputs: a scratch
# folder in memory keeps that from being the fuzzer's whole cost.
scratch=$(mktemp -d "${XDG_RUNTIME_DIR:-/dev/shm}/orvik-fuzz.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=$dir/findings
mkdir -p "$findings"

for target in config_reader mcp_request; do
  echo "-- fuzzing $target for ${seconds} s"
  mkdir -p "$scratch/$target"
  log=$scratch/$target.log
  if TMPDIR=$scratch "$dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
       "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    corpus=$(ls "$scratch/$target" | wc -l)
    echo "   $target: $runs executions, no finding ($corpus new inputs kept)"
  else
    status=1
    tail -n 60 "$log"
    echo "   $target: FINDING, input kept under $findings/" >&2
  fi
done

exit $status
