#!/usr/bin/env bash
# Black-box test of the agent server under hostile local load: `orvik
# --headless` with a throw-away home folder, a thousand idle and a hundred
# slow connections, oversized bodies, forged origins and hosts, a client of
# another user (when run as root) and stop signals.
# ORVIK_BUILD_DIR picks the build (default: build).
set -euo pipefail
cd "$(dirname "$0")"

source ./build.sh

# The client side holds 1,100 connections: more than the usual 1,024 descriptors.
hard=$(ulimit -Hn)
if [[ $hard == unlimited || $hard -ge 4096 ]]; then ulimit -n 4096; else ulimit -n "$hard"; fi

exec timeout --kill-after=10 180 node --test --test-concurrency=1 hostile.test.mjs
