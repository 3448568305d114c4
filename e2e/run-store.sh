#!/usr/bin/env bash
# Black-box tests of the program around its configuration file:
# - `orvik --headless` maps no GTK or WebKit library (the window is a module
#   loaded only when a window opens), nor libgit2 and fontconfig (the page's
#   verbs live in that module too);
# - two headless programs on one configuration (ports 52501 and 52502),
#   written through their agent servers at once, lose no acknowledged write.
# ORVIK_BUILD_DIR picks the build (default: build). Uses ports 52501-52502.
set -euo pipefail
cd "$(dirname "$0")/.."

source e2e/build.sh
orvik=$ORVIK_BINARY

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvik-store-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
report() { # status what [detail]
  if [[ $1 == 0 ]]; then
    passed=$((passed + 1))
    echo "ok - $2"
  else
    failed=$((failed + 1))
    echo "not ok - $2"
    [[ -z ${3:-} ]] || sed 's/^/#   /' <<<"$3"
  fi
}

# Starts a headless program on the scratch configuration; its pid is $started.
start_headless() { # log
  HOME=$scratch XDG_CONFIG_HOME=$scratch/config "$orvik" --headless >/dev/null 2>"$1" &
  started=$!
  pids+=("$started")
  # A loaded machine can take seconds to start a process; the program
  # itself gives up on its server after 10 s and says so in its log.
  for _ in $(seq 300); do
    grep -q 'ORVIK MCP' "$1" 2>/dev/null && break
    sleep 0.05
  done
}

port_of() { sed -n 's|.*127.0.0.1:\([0-9]*\)/mcp.*|\1|p' "$1" | head -n 1; }

tool_call() { # port tool arguments
  curl -sf --max-time 20 -X POST -H 'Content-Type: application/json' \
    -H 'Accept: application/json, text/event-stream' \
    --data "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"$2\",\"arguments\":$3}}" \
    "http://127.0.0.1:$1/mcp"
}

# Sockets of this machine on the agent server's ports, any state, one line each. A client
# socket that went through one of them (its port is picked by the kernel from the range the
# two ports lie in) keeps it for a minute after it closes, and no server may bind it then.
port_users() {
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '
    NR > 1 {
      split($2, local, ":")
      port = local[length(local)]
      if (port == "CD15" || port == "CD16") print "local port " (port == "CD15" ? 52501 : 52502) ", state " $4
    }'
}
# Earlier suites dial the server's port many times; wait for their closed connections to let
# go of both ports (at most the kernel's minute, and a little more), so that the two programs
# below get one each.
for _ in $(seq 140); do
  [[ -z $(port_users) ]] && break
  sleep 0.5
done

start_headless "$scratch/first.log"
first=$started
start_headless "$scratch/second.log"
first_port=$(port_of "$scratch/first.log")
second_port=$(port_of "$scratch/second.log")

# --- no GUI library in the headless program's memory map, nor the Git and
# font libraries only the window's page uses
gui=$(grep -iE 'libgtk|libgdk|webkit|javascriptcore' "/proc/$first/maps" || true)
if [[ -n $first_port && -z $gui ]]; then status=0; else status=1; fi
report $status "orvik --headless maps no GTK or WebKit library" "${gui:-$(cat "$scratch/first.log")}"
page_only=$(grep -iE 'libgit2|libfontconfig|libfreetype|libssh2|libssl|libmbed' "/proc/$first/maps" || true)
if [[ -n $first_port && -z $page_only ]]; then status=0; else status=1; fi
report $status "orvik --headless maps neither libgit2 nor fontconfig" "${page_only:-$(cat "$scratch/first.log")}"

# --- two processes writing through their agent servers at once
writer() { # port name count
  local i
  for ((i = 0; i < $3; i++)); do
    if tool_call "$1" create_project "{\"path\":\"/two/$2-$i\",\"title\":\"$2-$i\"}" |
      grep -q '"isError":false'; then
      echo "$2-$i"
    fi
  done
}
if [[ -n $first_port && -n $second_port && $first_port != "$second_port" ]]; then
  writer "$first_port" a 100 >"$scratch/acked-a" &
  writer_a=$!
  writer "$second_port" b 100 >"$scratch/acked-b" &
  writer_b=$!
  wait "$writer_a" "$writer_b"
  listed=$(tool_call "$first_port" list_projects '{}' || true)
  acked=$(cat "$scratch/acked-a" "$scratch/acked-b" | wc -l)
  missing=$(cat "$scratch/acked-a" "$scratch/acked-b" | while read -r title; do
    grep -q "\"name\":\"$title\"" <<<"$listed" || echo "$title"
  done)
  if [[ $acked -eq 200 && -z $missing ]]; then status=0; else status=1; fi
  report $status "two programs on one configuration: $acked acknowledged creations, none lost" \
    "missing: $(head -c 400 <<<"$missing")"
else
  report 1 "two programs on one configuration" "ports: '$first_port' '$second_port'
first: $(cat "$scratch/first.log")
second: $(cat "$scratch/second.log")
sockets on the ports: $(port_users)"
fi

echo "$passed passed, $failed failed"
((failed == 0))
