import { defaultConfig } from "@/model/defaults";
import { MCP_ADDRESS, MCP_NAME, MCP_URL, mcpClientConfig } from "@/model/mcp";
import type { AppConfig, McpStatus } from "@/model/types";

// Outside the desktop program the page keeps its configuration in local storage, so the
// interface can be previewed and tested in an ordinary browser.
export const PREVIEW_STORAGE_KEY = "orvik:web-config";

// Messages of the operations that need the desktop program. Deliberately not translated.
export const PREVIEW_MESSAGES = {
  exportConfig: "导出配置需要在桌面应用中使用",
  importConfig: "导入配置需要在桌面应用中使用",
  openInEditor: "打开编辑器需要在桌面应用中使用",
  runInTerminal: "启动项目需要在桌面应用中使用",
  openPath: "打开文件夹需要在桌面应用中使用",
} as const;

export function previewMcpStatus(): McpStatus {
  return {
    name: MCP_NAME,
    available: false,
    address: MCP_ADDRESS,
    url: MCP_URL,
    configJson: mcpClientConfig(MCP_URL),
    error: "Desktop app only",
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The stored record laid over the defaults field by field (top level only). Nothing stored,
 * text that is not JSON, or JSON that is not an object all give the defaults.
 */
export function loadPreviewConfig(storage: Storage): AppConfig {
  let text: string | null;
  try {
    text = storage.getItem(PREVIEW_STORAGE_KEY);
  } catch {
    text = null;
  }
  if (text === null) return defaultConfig();
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaultConfig();
  }
  if (!isPlainObject(stored)) return defaultConfig();
  return { ...defaultConfig(), ...stored } as AppConfig;
}

export function savePreviewConfig(storage: Storage, config: AppConfig): void {
  storage.setItem(PREVIEW_STORAGE_KEY, JSON.stringify(config));
}
