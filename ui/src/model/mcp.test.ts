import { describe, expect, it } from "vitest";
import { failureStatus, mcpClientConfig, mcpConfigText } from "./mcp";
import type { McpStatus } from "./types";

const status = (configJson: unknown): McpStatus =>
  ({ name: "ORVIK MCP", available: true, address: "localhost:52502", url: "http://127.0.0.1:52502/mcp", configJson }) as McpStatus;

describe("agent client configuration text", () => {
  it.each([
    { name: "before the first answer", status: undefined, text: "{}" },
    { name: "after a failed request", status: failureStatus("boom"), text: "{}" },
    { name: "a missing object", status: status(undefined), text: "{}" },
    { name: "something that is not an object", status: status([1]), text: "{}" },
    {
      name: "the server on 52502",
      status: status(mcpClientConfig("http://127.0.0.1:52502/mcp")),
      text: '{\n  "mcpServers": {\n    "orvik": {\n      "type": "streamable-http",\n      "url": "http://127.0.0.1:52502/mcp"\n    }\n  }\n}',
    },
    { name: "keys in the order received", status: status({ b: 1, a: { d: [], c: true } }), text: '{\n  "b": 1,\n  "a": {\n    "d": [],\n    "c": true\n  }\n}' },
  ])("$name", ({ status: given, text }) => {
    expect(mcpConfigText(given)).toBe(text);
  });
});
