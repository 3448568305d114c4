import type { McpStatus } from "./types";

// The agent server as the interface shows it: display fall-backs, the status made up when the
// core cannot be asked, and the client configuration text an agent is given.

export const MCP_NAME = "ORVIK MCP";
export const MCP_ADDRESS = "localhost:52501";
export const MCP_URL = "http://127.0.0.1:52501/mcp";

/** What an agent client is configured with to reach the server at `url`. */
export function mcpClientConfig(url: string): Record<string, unknown> {
  return { mcpServers: { orvik: { type: "streamable-http", url } } };
}

/** The status held after a status request failed: unavailable, with the failure's text. */
export function failureStatus(error: string): McpStatus {
  return { name: MCP_NAME, available: false, address: MCP_ADDRESS, url: MCP_URL, configJson: {}, error };
}

export function mcpDisplayName(status: McpStatus | undefined): string {
  return status?.name ? status.name : MCP_NAME;
}

export function mcpDisplayAddress(status: McpStatus | undefined): string {
  return status?.address ? status.address : MCP_ADDRESS;
}

export function mcpAvailable(status: McpStatus | undefined): boolean {
  return status?.available === true;
}

/** The red line under an unavailable server: its own error text, or null to show the hint. */
export function mcpErrorText(status: McpStatus | undefined): string | null {
  return status?.error ? status.error : null;
}

/** Whether to warn that another user's program holds the usual port and the address changed. */
export function mcpPortTakenByOtherUser(status: McpStatus | undefined): boolean {
  return status?.portTakenByOtherUser === true;
}

/**
 * The client configuration as shown and copied: two-space indentation, keys in the order
 * received, no final line break; "{}" while nothing (or nothing usable) is known.
 */
export function mcpConfigText(status: McpStatus | undefined): string {
  const config = status?.configJson;
  const value = config !== null && typeof config === "object" && !Array.isArray(config) ? config : {};
  return JSON.stringify(value, null, 2);
}

/** The client configuration that starts `orvik mcp` over standard input and output. */
export function mcpStdioConfigText(executable: string | null): string {
  return JSON.stringify({ mcpServers: { orvik: { command: executable ?? "orvik", args: ["mcp"] } } }, null, 2);
}
