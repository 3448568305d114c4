#!/usr/bin/env bash
# Black-box test of the agent server: `orvik --headless` with a throw-away
# home folder, driven by the official MCP TypeScript SDK client.
# ORVIK_BUILD_DIR picks the build (default: build).
set -euo pipefail
cd "$(dirname "$0")"

build_dir=${ORVIK_BUILD_DIR:-build}
[[ $build_dir = /* ]] || build_dir=$PWD/../$build_dir
export ORVIK_BINARY=$build_dir/orvik

if [[ ! -x $ORVIK_BINARY ]]; then
  echo "run-mcp: $ORVIK_BINARY is missing; build first" >&2
  exit 1
fi
if [[ ! -d node_modules/@modelcontextprotocol/sdk ]]; then
  echo "run-mcp: e2e/node_modules is missing; run 'make setup'" >&2
  exit 1
fi

exec timeout --kill-after=10 120 node --test --test-concurrency=1 mcp.test.mjs
