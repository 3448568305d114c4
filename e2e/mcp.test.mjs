// The agent server as real MCP clients see it: `orvik --headless` in a
// throw-away home folder, spoken to with the official TypeScript SDK and with
// the MCP Inspector's command-line client.

import { execFile } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

import { orvikBinary, scratchHome, startHeadless } from "./processes.mjs";
import { checkRunTools } from "./run-tools.mjs";

const binary = orvikBinary();
const { home, environment } = scratchHome("orvik-mcp-e2e-");
const configFile = join(home, ".config", "app.orvik.launcher", "orvik.json");
let server;
let url;
let client;

function stored() {
  return JSON.parse(readFileSync(configFile, "utf8"));
}

before(async () => {
  server = await startHeadless(environment, binary);
  url = server.url;
  client = new Client({ name: "orvik-e2e", version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(new URL(url)));
});

after(async () => {
  await client?.close().catch(() => {});
  if (server && server.exitCode === null) {
    const exited = new Promise((done) => server.once("exit", (code) => done(code)));
    server.kill("SIGTERM");
    const code = await Promise.race([exited, new Promise((done) => setTimeout(() => done("timeout"), 5000))]);
    if (code === "timeout") server.kill("SIGKILL");
    assert.equal(code, 0, "SIGTERM ends headless mode with status 0");
  }
  rmSync(home, { recursive: true, force: true });
});

test("initialize reports the server and its instructions", () => {
  assert.deepEqual(client.getServerVersion(), { name: "ORVIK MCP", version: "1.0.0" });
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  assert.match(client.getInstructions(), /^Use list_projects to inspect Orvik projects/);
});

test("lists the fifteen tools", async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map((tool) => tool.name),
    [
      "list_projects", "get_project", "list_categories", "list_editors", "create_category",
      "update_category", "delete_category", "move_project_to_category", "create_project",
      "update_project", "delete_project", "list_runs", "start_run", "read_run_output", "stop_run",
    ],
  );
  assert.deepEqual(tools.find((tool) => tool.name === "create_project").inputSchema.required, ["path"]);
});

test("creates, lists, updates, moves and deletes a project", async () => {
  const created = await client.callTool({
    name: "create_project",
    arguments: { path: "~/code/demo", commands: [{ name: "Dev", command: "npm run dev" }] },
  });
  assert.equal(created.isError, false);
  const project = created.structuredContent.project;
  assert.equal(project.name, "demo");
  assert.equal(project.path, join(home, "code/demo"));
  assert.deepEqual(project.commands, [{ command: "npm run dev", name: "Dev" }]);
  assert.match(project.id, /^mcp-\d+-\d+$/);
  assert.deepEqual(JSON.parse(created.content[0].text), created.structuredContent);
  assert.equal(stored().projects[0].title, "demo");

  const listed = await client.callTool({ name: "list_projects", arguments: {} });
  assert.deepEqual(listed.structuredContent.projects.map((p) => p.id), [project.id]);

  const updated = await client.callTool({
    name: "update_project",
    arguments: { projectId: project.id, title: "Demo app", description: "  A demo  " },
  });
  assert.equal(updated.structuredContent.project.name, "Demo app");
  assert.equal(updated.structuredContent.project.description, "A demo");

  const moved = await client.callTool({
    name: "move_project_to_category",
    arguments: { projectName: "Demo app", categoryName: "分类 2" },
  });
  assert.deepEqual(moved.structuredContent.project.category, { id: "category-2", name: "分类 2" });
  assert.equal(stored().projects[0].categoryId, "category-2");

  const deleted = await client.callTool({ name: "delete_project", arguments: { id: project.id } });
  assert.deepEqual(deleted.structuredContent.deletedProject, {
    id: project.id,
    name: "Demo app",
    path: join(home, "code/demo"),
  });
  assert.deepEqual(stored().projects, []);
});

test("a failing call comes back as isError with the message", async () => {
  const missing = await client.callTool({ name: "get_project", arguments: { projectId: "nope" } });
  assert.equal(missing.isError, true);
  assert.deepEqual(missing.content, [{ type: "text", text: "Project not found" }]);
  assert.equal(missing.structuredContent, undefined);

  const unknown = await client.callTool({ name: "nope", arguments: {} });
  assert.equal(unknown.isError, true);
  assert.equal(unknown.content[0].text, "Unknown tool: nope");
});

test("answers ping with an empty result", async () => {
  // The SDK rejects anything but {} here, which is what keep-alive clients send.
  assert.deepEqual(await client.ping(), {});
  const raw = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json", Accept: "application/json, text/event-stream" },
    body: JSON.stringify({ jsonrpc: "2.0", id: "alive-1", method: "ping" }),
  });
  assert.equal(raw.status, 200);
  assert.deepEqual(await raw.json(), { id: "alive-1", jsonrpc: "2.0", result: {} });
});

// The Inspector's own command-line client, as a user would run it with npx.
const inspectorBin = join(dirname(fileURLToPath(import.meta.url)), "node_modules", ".bin", "mcp-inspector");

async function inspector(...args) {
  const { stdout } = await promisify(execFile)(inspectorBin, ["--cli", url, "--transport", "http", ...args], {
    env: environment,
    timeout: 60000,
  });
  return JSON.parse(stdout);
}

test("the MCP Inspector CLI lists the tools and calls one", async () => {
  const { tools } = await inspector("--method", "tools/list");
  assert.equal(tools.length, 15);
  assert.ok(tools.some((tool) => tool.name === "create_project"));

  const created = await inspector("--method", "tools/call", "--tool-name", "create_project", "--tool-arg", "path=~/inspected");
  assert.equal(created.isError, false, JSON.stringify(created));
  assert.equal(created.structuredContent.project.path, join(home, "inspected"));
  assert.deepEqual(
    stored().projects.map((project) => project.path),
    [join(home, "inspected")],
  );
  await client.callTool({ name: "delete_project", arguments: { id: created.structuredContent.project.id } });
});

test("runs: refused until the user allows them, then started, read, listed and stopped", async () => {
  await checkRunTools(client, { home, configFile });
});
