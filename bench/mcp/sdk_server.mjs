// The comparison server: the same two calls (tools/list and list_projects
// over the same orvik.json) answered by a stateless server built on the
// official MCP TypeScript SDK, the way its documentation sets one up.

import { createServer } from "node:http";
import { readFileSync } from "node:fs";

import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { z } from "zod";

const port = Number(process.argv[2] ?? 52601);
const configFile = process.argv[3];

function summary(config, project) {
  const category = (config.categories ?? []).find((c) => c.id === project.categoryId);
  const editorOf = (id) => (config.editors ?? []).find((e) => e.id === id);
  const editor = editorOf(project.editorId) ?? editorOf(config.defaultEditorId) ?? null;
  return {
    category: category ? { id: category.id, name: category.name } : { id: null, name: "未分类" },
    commands: (project.presets ?? []).map((p) => ({ command: p.command, name: p.name })),
    editor: editor && { args: editor.args, command: editor.command, id: editor.id, name: editor.name },
    id: project.id,
    name: project.title,
    path: project.path,
  };
}

function buildServer() {
  const server = new McpServer({ name: "ORVIK MCP", version: "1.0.0" });
  server.registerTool(
    "list_projects",
    { description: "Get the Orvik project list with project id, name, path, category, editor, and command summaries." },
    async () => {
      const config = JSON.parse(readFileSync(configFile, "utf8"));
      const value = { projects: config.projects.map((p) => summary(config, p)) };
      return { content: [{ type: "text", text: JSON.stringify(value, null, 2) }], structuredContent: value };
    },
  );
  const byId = { id: z.string().optional(), projectId: z.string().optional(), name: z.string().optional(), projectName: z.string().optional() };
  const nothing = async () => ({ content: [{ type: "text", text: "{}" }] });
  server.registerTool("get_project", { description: "Get detailed Orvik project information by projectId or projectName.", inputSchema: byId }, nothing);
  server.registerTool("list_categories", { description: "Get Orvik project categories with ids, names, and project counts." }, nothing);
  server.registerTool("list_editors", { description: "Get configured Orvik editors with ids, names, commands, args, and default status." }, nothing);
  server.registerTool("create_category", { description: "Create a Orvik project category.", inputSchema: { name: z.string() } }, nothing);
  server.registerTool("update_category", { description: "Rename an existing Orvik project category.", inputSchema: { id: z.string().optional(), categoryId: z.string().optional(), categoryName: z.string().optional(), currentName: z.string().optional(), name: z.string().optional(), newName: z.string().optional() } }, nothing);
  server.registerTool("delete_category", { description: "Delete a Orvik project category.", inputSchema: { id: z.string().optional(), categoryId: z.string().optional(), name: z.string().optional(), categoryName: z.string().optional() } }, nothing);
  const command = z.object({ name: z.string().optional(), command: z.string() });
  server.registerTool("move_project_to_category", { description: "Move a Orvik project to an existing category.", inputSchema: { ...byId, categoryId: z.string().nullable().optional(), categoryName: z.string().nullable().optional() } }, nothing);
  server.registerTool("create_project", { description: "Create a Orvik project card.", inputSchema: { path: z.string(), title: z.string().optional(), name: z.string().optional(), description: z.string().optional(), categoryId: z.string().optional(), categoryName: z.string().optional(), editorId: z.string().optional(), editorName: z.string().optional(), commands: z.array(command).optional() } }, nothing);
  server.registerTool("update_project", { description: "Update an existing Orvik project card.", inputSchema: { ...byId, title: z.string().optional(), description: z.string().optional(), path: z.string().optional(), categoryId: z.string().nullable().optional(), categoryName: z.string().nullable().optional(), editorId: z.string().nullable().optional(), editorName: z.string().nullable().optional(), commands: z.array(command).optional() } }, nothing);
  server.registerTool("delete_project", { description: "Delete a Orvik project card by projectId/id or projectName/name.", inputSchema: byId }, nothing);
  return server;
}

createServer(async (req, res) => {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
  // Stateless: a fresh server and transport per request.
  const server = buildServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on("close", () => {
    transport.close();
    server.close();
  });
  await server.connect(transport);
  await transport.handleRequest(req, res, body);
}).listen(port, "127.0.0.1", () => console.error(`sdk server on ${port}`));
