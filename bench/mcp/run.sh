#!/usr/bin/env bash
# Throughput of the agent server, side by side in one run with wrk:
#   orvik --headless                  (ports 52501)
#   a bare Beast hello world           (the floor: same library, no work)
#   a stateless server on the MCP SDK  (the comparison from Node)
# for tools/list and tools/call list_projects over 1,000 projects.
# Usage: bench/mcp/run.sh [seconds per run]   (needs build/ and e2e/node_modules)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
duration=${1:-10}
build=${ORVIK_BUILD_DIR:-$root/build}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config/app.orvik.launcher"
config=$work/config/app.orvik.launcher/orvik.json
node -e '
const projects = [];
for (let i = 0; i < 1000; i++) projects.push({
  id: `3f1c2a9e-0000-4000-8000-${String(i).padStart(12, "0")}`, title: `Project ${i}`,
  description: "A fairly ordinary description", path: `/home/user/code/project-${i}`, url: "",
  icon: "bot", iconColor: "blue", editorId: null, categoryId: i % 2 ? "category-1" : null,
  presets: [{ id: `s${i}`, name: "Start", command: "./start.sh" }], defaultPresetId: `s${i}` });
require("fs").writeFileSync(process.argv[1], JSON.stringify({ projects,
  categories: [{ id: "category-1", name: "分类 1" }, { id: "category-2", name: "分类 2" }],
  editors: [{ id: "e1", name: "VS Code", command: "code", args: ["{path}"] }], defaultEditorId: "e1" }, null, 2));
' "$config"

if ss -ltn | grep -qE '127.0.0.1:(52501|52600|52601)\b'; then
  echo "bench: ports 52501, 52600 and 52601 must be free" >&2
  exit 1
fi

HOME=$work XDG_CONFIG_HOME=$work/config "$build/orvik" --headless 2>"$work/orvik.log" &
pids+=($!)
"$build/bench/mcp_hello_server" 52600 2>/dev/null &
pids+=($!)
ln -sfn "$root/e2e/node_modules" "$here/node_modules"  # ES modules resolve packages beside the script
node "$here/sdk_server.mjs" 52601 "$config" 2>/dev/null &
pids+=($!)
list='{"jsonrpc":"2.0","id":1,"method":"tools/list"}'
call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_projects","arguments":{}}}'

# Check every server answers before measuring (Node takes a moment to start).
for port in 52501 52601; do
  for _ in $(seq 50); do
    curl -sf -o /dev/null -X POST -H 'Content-Type: application/json' --data "$list" \
      -H 'Accept: application/json, text/event-stream' "http://127.0.0.1:$port/mcp" && break
    sleep 0.2
  done
  curl -sf -X POST -H 'Content-Type: application/json' -H 'Accept: application/json, text/event-stream' \
    --data "$call" "http://127.0.0.1:$port/mcp" | grep -q 'Project 999' ||
    { echo "bench: server on $port did not answer list_projects" >&2; exit 1; }
done

measure() { # name port body
  local out
  out=$(BODY=$3 wrk -t2 -c16 -d"${duration}s" --latency -s "$here/post.lua" "http://127.0.0.1:$2/mcp")
  local rps p50 p99
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  printf '%-28s %10s req/s   p50 %8s   p99 %8s\n' "$1" "$rps" "$p50" "$p99"
  echo "$1 $rps" >>"$work/results"
}

measure "hello (beast)" 52600 "$list"
measure "orvik tools/list" 52501 "$list"
measure "sdk tools/list" 52601 "$list"
measure "orvik list_projects" 52501 "$call"
measure "sdk list_projects" 52601 "$call"

awk '
  { rps[$1" "$2] = $NF }
  END {
    printf "\ntools/list:    %.1fx the SDK server, %.2fx of the bare hello world\n",
      rps["orvik tools/list"] / rps["sdk tools/list"], rps["orvik tools/list"] / rps["hello (beast)"]
    printf "list_projects: %.1fx the SDK server\n", rps["orvik list_projects"] / rps["sdk list_projects"]
  }' "$work/results"
