// `orvik mcp` measured, never as a test: (1) from its start to the answer of
// initialize, against the MCP SDK's own stdio server (sdk_stdio_server.mjs);
// (2) read_run_output of 1 MiB of a run's output, against a ping on the same
// pipe. Reported as medians and ratios.
// Usage: node bench/mcp/stdio_bench.mjs [rounds]   (needs build/ and e2e/node_modules)

import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, existsSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const binary = resolve(process.env.ORVIK_BINARY ?? join(process.env.ORVIK_BUILD_DIR ?? join(root, "build"), "orvik"));
const rounds = Number(process.argv[2] ?? 30);
// ES modules resolve packages beside the script.
if (!existsSync(join(here, "node_modules"))) symlinkSync(join(root, "e2e", "node_modules"), join(here, "node_modules"));

const home = mkdtempSync(join(tmpdir(), "orvik-stdio-bench-"));
const environment = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_STATE_HOME: join(home, ".local/state") };
const INITIALIZE = JSON.stringify({
  jsonrpc: "2.0",
  id: 0,
  method: "initialize",
  params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "bench", version: "1" } },
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A child speaking line-delimited JSON-RPC; `ask` resolves with the answer
// to the id it sends.
function start(command, args) {
  const child = spawn(command, args, { env: environment, stdio: ["pipe", "pipe", "ignore"] });
  // Pieces of the line being received; only each new piece is searched for
  // its end, so that a long answer costs the client no more than its size.
  let pieces = [];
  const waiting = new Map();
  child.stdout.on("data", (chunk) => {
    for (let end; (end = chunk.indexOf(10)) >= 0; chunk = chunk.subarray(end + 1)) {
      pieces.push(chunk.subarray(0, end));
      const line = Buffer.concat(pieces).toString("utf8");
      pieces = [];
      const id = JSON.parse(line).id;
      waiting.get(id)?.(line);
      waiting.delete(id);
    }
    if (chunk.length > 0) pieces.push(chunk);
  });
  let next = 1;
  child.ask = (method, params) =>
    new Promise((done) => {
      const id = next++;
      waiting.set(id, done);
      child.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", id, method, params })}\n`);
    });
  child.initialized = new Promise((done) => waiting.set(0, done));
  child.stdin.write(`${INITIALIZE}\n`);
  return child;
}

async function startToInitialize(command, args) {
  const times = [];
  for (let i = 0; i < rounds; i += 1) {
    const started = process.hrtime.bigint();
    const child = start(command, args);
    await child.initialized;
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    const ended = new Promise((done) => child.once("exit", done));
    child.stdin.end();
    await ended;
  }
  return median(times);
}

try {
  const orvikStart = await startToInitialize(binary, ["mcp"]);
  const sdkStart = await startToInitialize(process.execPath, [join(here, "sdk_stdio_server.mjs")]);
  console.log(`start to initialize answer: orvik mcp ${orvikStart.toFixed(1)} ms, SDK stdio server ${sdkStart.toFixed(1)} ms (median of ${rounds})`);
  console.log(`  orvik mcp takes ${(orvikStart / sdkStart).toFixed(2)}x the SDK server's time`);

  // A run that prints 1 MiB and stays.
  const folder = join(home, "printer");
  mkdirSync(folder, { recursive: true });
  mkdirSync(join(home, ".config", "app.orvik.launcher"), { recursive: true });
  writeFileSync(
    join(home, ".config", "app.orvik.launcher", "orvik.json"),
    JSON.stringify({
      agentRunsAllowed: true,
      projects: [{ id: "p", title: "Printer", path: folder, presets: [{ id: "s", name: "Print", command: "head -c 1048576 /dev/zero | tr '\\0' x; exec sleep 600" }], defaultPresetId: "s" }],
    }),
  );
  const orvik = start(binary, ["mcp"]);
  await orvik.initialized;
  const started = JSON.parse(await orvik.ask("tools/call", { name: "start_run", arguments: { projectId: "p" } }));
  const runId = started.result.structuredContent.run.id;
  for (;;) {
    const read = JSON.parse(await orvik.ask("tools/call", { name: "read_run_output", arguments: { runId, maxBytes: 1048576 } }));
    if (read.result.structuredContent.text.length >= 1048576) break;
    await new Promise((done) => setTimeout(done, 50));
  }
  const reads = [];
  const pings = [];
  for (let i = 0; i < rounds; i += 1) {
    let at = process.hrtime.bigint();
    const read = JSON.parse(await orvik.ask("tools/call", { name: "read_run_output", arguments: { runId, since: 0, maxBytes: 1048576 } }));
    reads.push(Number(process.hrtime.bigint() - at) / 1e6);
    if (read.result.structuredContent.text.length !== 1048576) throw new Error("read_run_output did not answer 1 MiB");
    at = process.hrtime.bigint();
    await orvik.ask("ping", {});
    pings.push(Number(process.hrtime.bigint() - at) / 1e6);
  }
  console.log(`read_run_output of 1 MiB through orvik mcp: ${median(reads).toFixed(2)} ms; a ping ${median(pings).toFixed(3)} ms (median of ${rounds})`);
  console.log(`  1 MiB read takes ${(median(reads) / median(pings)).toFixed(1)}x a ping`);
  const ended = new Promise((done) => orvik.once("exit", done));
  orvik.stdin.end();
  await ended;
} finally {
  rmSync(home, { recursive: true, force: true });
}
