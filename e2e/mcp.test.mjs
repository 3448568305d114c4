// The agent server as a real MCP client sees it: `orvik --headless` in a
// throw-away home folder, spoken to with the official TypeScript SDK.

import { spawn } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

import { orvikBinary, scratchHome } from "./processes.mjs";

const binary = orvikBinary();
const { home, environment } = scratchHome("orvik-mcp-e2e-");
const configFile = join(home, ".config", "app.orvik.launcher", "orvik.json");
let server;
let url;
let client;

function startHeadless() {
  return new Promise((resolveUrl, reject) => {
    server = spawn(binary, ["--headless"], {
      env: environment,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    const timer = setTimeout(() => reject(new Error(`no status line within 10 s: ${stderr}`)), 10000);
    server.stderr.on("data", (chunk) => {
      stderr += chunk;
      const listening = stderr.match(/ORVIK MCP listening on (http:\/\/127\.0\.0\.1:\d+\/mcp)/);
      if (listening) {
        clearTimeout(timer);
        resolveUrl(listening[1]);
      } else if (stderr.includes("ORVIK MCP unavailable")) {
        clearTimeout(timer);
        reject(new Error(stderr.trim()));
      }
    });
    server.on("exit", (code) => reject(new Error(`orvik exited early with ${code}: ${stderr}`)));
  });
}

function stored() {
  return JSON.parse(readFileSync(configFile, "utf8"));
}

before(async () => {
  url = await startHeadless();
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

test("lists the eleven tools", async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map((tool) => tool.name),
    [
      "list_projects", "get_project", "list_categories", "list_editors", "create_category",
      "update_category", "delete_category", "move_project_to_category", "create_project",
      "update_project", "delete_project",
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
