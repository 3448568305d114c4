# Sourced by the test scripts. `step NAME COMMAND...` runs one step, goes on
# after a failure, and keeps the step's name with the lines of its output that
# name what failed; `steps_end` prints them last and fails if any step failed.
# A long run's log is read from its tail, and what failed may lie thousands of
# lines above it. A script run by another (test.sh runs check.sh) hands its
# summary up through ORVIK_STEPS_SUMMARY instead of printing it.
steps_failed=0
steps_own_summary=0
if [[ -z ${ORVIK_STEPS_SUMMARY:-} ]]; then
  ORVIK_STEPS_SUMMARY=$(mktemp)
  export ORVIK_STEPS_SUMMARY
  steps_own_summary=1
fi
steps_log=$(mktemp)
trap 'rm -f "$steps_log"' EXIT

step() {
  local name=$1
  shift
  echo "== $name"
  if "$@" 2>&1 | tee "$steps_log"; then
    return 0
  fi
  steps_failed=1
  {
    echo "failed: $name"
    # ctest's list of failed tests, TAP's "not ok", vitest's FAIL and ×, and
    # the fuzzers' and sanitizers' own words, once colours are taken out.
    grep -E '^\s*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Not Run)\)|^\s*not ok |^ *(FAIL|×) |ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|: FINDING' \
      <(sed -E 's/\x1b\[[0-9;]*m//g' "$steps_log") | grep -v ' # SKIP' | head -n 40 | sed 's/^/    /' || true
  } >>"$ORVIK_STEPS_SUMMARY"
}

steps_end() {
  if ((steps_own_summary)); then
    if [[ -s $ORVIK_STEPS_SUMMARY ]]; then
      echo "== what failed"
      cat "$ORVIK_STEPS_SUMMARY"
    fi
    rm -f "$ORVIK_STEPS_SUMMARY"
  fi
  exit $steps_failed
}
