#!/usr/bin/env bash
# Black-box test of the agent server: `orvik --headless` and `orvik mcp` with a throw-away
# home folder, driven by the official MCP TypeScript SDK client.
# ORVIK_BUILD_DIR picks the build (default: build).
set -euo pipefail
cd "$(dirname "$0")"

source ./build.sh
if [[ ! -d node_modules/@modelcontextprotocol/sdk ]]; then
  echo "run-mcp: e2e/node_modules is missing; run 'make setup'" >&2
  exit 1
fi

exec timeout --kill-after=10 300 node --test --test-concurrency=1 mcp.test.mjs mcp-stdio.test.mjs
