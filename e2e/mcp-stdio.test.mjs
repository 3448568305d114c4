// `orvik mcp` as real MCP clients see it: MCP over standard input and output
// in a throw-away home folder, spoken to with the official TypeScript SDK's
// stdio client and with the MCP Inspector's command-line client, beside a
// headless server sharing the same catalogue.

import { execFile, spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

import { isAlive, orvikBinary, scratchHome, startHeadless, stopChild, waitFor, withTimeout } from "./processes.mjs";
import { checkRunTools } from "./run-tools.mjs";

const binary = orvikBinary();
const { home, environment } = scratchHome("orvik-mcp-stdio-e2e-");
const configFile = join(home, ".config", "app.orvik.launcher", "orvik.json");
let transport;
let client;

function stored() {
  return JSON.parse(readFileSync(configFile, "utf8"));
}

async function connectStdio() {
  const stdio = new StdioClientTransport({ command: binary, args: ["mcp"], env: environment, stderr: "pipe" });
  const connected = new Client({ name: "orvik-stdio-e2e", version: "1.0.0" });
  await connected.connect(stdio);
  return { client: connected, transport: stdio };
}

// Starts `orvik mcp` as a plain child with pipes on all three descriptors.
function startRaw() {
  const child = spawn(binary, ["mcp"], { env: environment, stdio: ["pipe", "pipe", "pipe"] });
  child.out = "";
  child.err = "";
  child.stdout.on("data", (chunk) => (child.out += chunk));
  child.stderr.on("data", (chunk) => (child.err += chunk));
  child.ended = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  return child;
}

const line = (message) => `${JSON.stringify(message)}\n`;
const INITIALIZE = {
  jsonrpc: "2.0",
  id: 1,
  method: "initialize",
  params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "raw", version: "1" } },
};

before(async () => {
  ({ client, transport } = await connectStdio());
});

after(async () => {
  await client?.close().catch(() => {});
  rmSync(home, { recursive: true, force: true });
});

test("initialize reports the server and the fifteen tools", async () => {
  assert.deepEqual(client.getServerVersion(), { name: "ORVIK MCP", version: "1.0.0" });
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  assert.match(client.getInstructions(), /^Use list_projects to inspect Orvik projects/);
  const { tools } = await client.listTools();
  assert.equal(tools.length, 15);
  assert.match(tools.find((tool) => tool.name === "start_run").description, /Runs started through `orvik mcp` belong to that process and end with it\./);
});

test("the process maps no GUI library", () => {
  const maps = readFileSync(`/proc/${transport.pid}/maps`, "utf8");
  for (const library of ["libgtk", "libwebkit", "libjavascriptcore", "libgdk", "orvik-window"]) {
    assert.equal(maps.includes(library), false, `${library} is mapped`);
  }
  // The check sees what the process has mapped: the program itself is there.
  assert.ok(maps.includes(binary), "the program's own mapping is listed");
});

async function eventually(check, what, timeoutMs = 10000) {
  return waitFor(check, timeoutMs, what);
}

test("runs: refused until the user allows them, then started, read, listed and stopped", async () => {
  await checkRunTools(client, { home, configFile });
});

test("a run started through a stdio process ends when that process ends", async () => {
  const config = stored();
  config.agentRunsAllowed = true;
  writeFileSync(configFile, JSON.stringify(config, null, 2));
  const folder = join(home, "code", "owned");
  mkdirSync(folder, { recursive: true });
  const pidFile = join(folder, "pid");
  const own = await connectStdio();
  const created = await own.client.callTool({
    name: "create_project",
    arguments: { path: folder, commands: [{ name: "Hold", command: `echo $$ > '${pidFile}'; exec sleep 120` }] },
  });
  const started = await own.client.callTool({ name: "start_run", arguments: { projectId: created.structuredContent.project.id } });
  assert.equal(started.isError, false, JSON.stringify(started));
  const pid = await eventually(() => existsSync(pidFile) && Number(readFileSync(pidFile, "utf8").trim()), "the run's pid");
  assert.ok(isAlive(pid));
  await own.client.close();
  await eventually(() => !isAlive(pid), "the run to end with its process");
});

test("processes share the catalogue: a headless server sees what a stdio client wrote", async () => {
  const server = await startHeadless(environment, binary);
  const http = new Client({ name: "orvik-http-e2e", version: "1.0.0" });
  try {
    await http.connect(new StreamableHTTPClientTransport(new URL(server.url)));
    const second = await connectStdio();
    const created = await second.client.callTool({ name: "create_category", arguments: { name: "Shared" } });
    assert.equal(created.isError, false, JSON.stringify(created));
    const seen = await http.callTool({ name: "list_categories", arguments: {} });
    assert.ok(seen.structuredContent.categories.some((category) => category.name === "Shared"));
    const renamed = await http.callTool({ name: "update_category", arguments: { categoryName: "Shared", newName: "Shared 2" } });
    assert.equal(renamed.isError, false);
    const back = await client.callTool({ name: "list_categories", arguments: {} });
    assert.ok(back.structuredContent.categories.some((category) => category.name === "Shared 2"));
    await second.client.close();
  } finally {
    await http.close().catch(() => {});
    await stopChild(server);
  }
});

test("at the end of its input every message read is answered, then it exits 0", async () => {
  const child = startRaw();
  const messages = [
    INITIALIZE,
    { jsonrpc: "2.0", method: "notifications/initialized" },
    { jsonrpc: "2.0", id: 2, method: "tools/list" },
    { jsonrpc: "2.0", id: 3, method: "tools/call", params: { name: "list_categories", arguments: {} } },
    { jsonrpc: "2.0", id: 4, method: "ping" },
  ];
  child.stdin.end(messages.map(line).join(""));
  assert.deepEqual(await withTimeout(child.ended, 10000, "orvik mcp ending"), { code: 0, signal: null });
  const answers = child.out.split("\n").filter(Boolean).map((text) => JSON.parse(text));
  assert.deepEqual(answers.map((answer) => answer.id).sort(), [1, 2, 3, 4]);
  assert.equal(answers.find((answer) => answer.id === 1).result.protocolVersion, "2025-06-18");
  assert.ok(child.out.endsWith("\n"));
});

test("malformed lines get JSON-RPC errors on the output, never anything else", async () => {
  const child = startRaw();
  child.stdin.end(
    [
      "{not json\n",
      line([]),
      line({ jsonrpc: "1.0", id: 5, method: "ping" }),
      line({ jsonrpc: "2.0", id: { no: 1 }, method: "ping" }),
      line({ jsonrpc: "2.0", id: 6, method: "tools/call", params: [] }),
      '{"jsonrpc":"2.0","id":18446744073709551617,"method":"ping"}\n',
    ].join(""),
  );
  assert.deepEqual(await withTimeout(child.ended, 10000, "orvik mcp ending"), { code: 0, signal: null });
  // Tool calls are answered beside the rest, so answers may come in another order.
  const lines = child.out.split("\n").filter(Boolean);
  const codes = lines.map((text) => String(JSON.parse(text).error?.code ?? "ok")).sort();
  assert.deepEqual(codes, ["-32600", "-32600", "-32600", "-32602", "-32700", "ok"]);
  assert.ok(lines.includes('{"id":18446744073709551617,"jsonrpc":"2.0","result":{}}'), child.out);
  assert.equal(JSON.parse(lines.find((text) => text.includes("-32602"))).id, 6);
});

test("SIGTERM, SIGINT and SIGHUP end it with status 0", async () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    const child = startRaw();
    child.stdin.write(line(INITIALIZE));
    await waitFor(() => child.out.includes('"id":1'), 10000, "the initialize answer");
    child.kill(signal);
    assert.deepEqual(await withTimeout(child.ended, 10000, `orvik mcp ending on ${signal}`), { code: 0, signal: null }, signal);
  }
});

test("--help names the command; it takes no options", () => {
  const help = spawnSync(binary, ["--help"], { encoding: "utf8", timeout: 20000 });
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^ {7}orvik mcp$/m);
  assert.match(help.stdout, /^ {2}mcp {11}serve MCP on standard input and output/m);
  for (const args of [["mcp", "--headless"], ["mcp", "extra"], ["--headless", "mcp"]]) {
    const refused = spawnSync(binary, args, { encoding: "utf8", timeout: 20000, env: environment, input: "" });
    assert.equal(refused.status, 2, args.join(" "));
    assert.equal(refused.stdout, "", args.join(" "));
  }
});

// The Inspector's own command-line client, starting the server itself.
const inspectorBin = join(dirname(fileURLToPath(import.meta.url)), "node_modules", ".bin", "mcp-inspector");

test("the MCP Inspector CLI lists the tools over stdio", async () => {
  const { stdout } = await promisify(execFile)(inspectorBin, ["--cli", binary, "mcp", "--method", "tools/list"], {
    env: environment,
    timeout: 60000,
  });
  const { tools } = JSON.parse(stdout);
  assert.equal(tools.length, 15);
  assert.ok(tools.some((tool) => tool.name === "create_project"));
});
