#!/usr/bin/env bash
# Black-box test of the real window: starts its own Xvfb and WebKitWebDriver,
# opens a session on `orvik --automation` with a throw-away home folder, and
# drives the page. ORVIK_BUILD_DIR picks the build (default: build).
set -euo pipefail
cd "$(dirname "$0")"

for tool in Xvfb import node "${WEBKIT_WEBDRIVER:-/usr/bin/WebKitWebDriver}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "run-window: $tool is missing; run 'make setup'" >&2
    exit 1
  fi
done
source ./build.sh
if [[ ! -d node_modules/selenium-webdriver ]]; then
  echo "run-window: e2e/node_modules is missing; run 'make setup'" >&2
  exit 1
fi

# Every window*.test.mjs, or the files named on the command line. Each file
# starts its own window. The whole run is bounded; each step inside has its
# own shorter limit.
if (($#)); then files=("$@"); else files=(window*.test.mjs); fi
exec timeout --kill-after=10 900 node --test --test-concurrency=1 "${files[@]}"
