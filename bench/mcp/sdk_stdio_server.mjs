// The comparison for `orvik mcp`: the smallest stdio server the official MCP
// TypeScript SDK sets up the way its documentation does, with one tool.

import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { z } from "zod";

const server = new McpServer({ name: "sdk-stdio", version: "1.0.0" });
server.registerTool(
  "echo",
  { description: "Answers the text it is given.", inputSchema: { text: z.string() } },
  async ({ text }) => ({ content: [{ type: "text", text }] }),
);
await server.connect(new StdioServerTransport());
