// One thin wrapper per core command. Components never reach the bridge themselves; outside
// the desktop program each wrapper falls back to the browser preview behaviour.
import type { AppConfig, DirInfo, InstalledFontFamily, McpStatus, TerminalConfig } from "@/model/types";
import { getBridge, invokeCommand } from "./bridge";
import { loadPreviewConfig, PREVIEW_MESSAGES, previewMcpStatus, savePreviewConfig } from "./preview";

export async function loadConfig(): Promise<AppConfig> {
  const bridge = getBridge();
  if (!bridge) return loadPreviewConfig(window.localStorage);
  return invokeCommand<AppConfig>(bridge, "load_config");
}

export async function saveConfig(config: AppConfig): Promise<void> {
  const bridge = getBridge();
  if (!bridge) {
    savePreviewConfig(window.localStorage, config);
    return;
  }
  await invokeCommand(bridge, "save_config", { config });
}

export async function exportConfig(targetPath: string): Promise<void> {
  const bridge = getBridge();
  if (!bridge) throw new Error(PREVIEW_MESSAGES.exportConfig);
  await invokeCommand(bridge, "export_config", { targetPath });
}

/** The core answers with the imported record, but callers reload instead of using it. */
export async function importConfig(sourcePath: string): Promise<void> {
  const bridge = getBridge();
  if (!bridge) throw new Error(PREVIEW_MESSAGES.importConfig);
  await invokeCommand(bridge, "import_config", { sourcePath });
}

export async function openInEditor(command: string, args: string[], path: string): Promise<void> {
  const bridge = getBridge();
  if (!bridge) throw new Error(PREVIEW_MESSAGES.openInEditor);
  await invokeCommand(bridge, "open_in_editor", { command, args, path });
}

export async function runInTerminal(terminal: TerminalConfig, dir: string, command: string): Promise<void> {
  const bridge = getBridge();
  if (!bridge) throw new Error(PREVIEW_MESSAGES.runInTerminal);
  await invokeCommand(bridge, "run_in_terminal", { terminal, dir, command });
}

export async function filterDirs(paths: string[]): Promise<DirInfo[]> {
  const bridge = getBridge();
  if (!bridge) return [];
  return invokeCommand<DirInfo[]>(bridge, "filter_dirs", { paths });
}

export async function listInstalledFontFamilies(): Promise<InstalledFontFamily[]> {
  const bridge = getBridge();
  if (!bridge) return [];
  return invokeCommand<InstalledFontFamily[]>(bridge, "list_installed_font_families");
}

export async function getMcpStatus(): Promise<McpStatus> {
  const bridge = getBridge();
  if (!bridge) return previewMcpStatus();
  return invokeCommand<McpStatus>(bridge, "get_mcp_status");
}

/** Channels are fractions 0…1. Only the desktop program has a native window to paint. */
export async function setWindowBackgroundColor(red: number, green: number, blue: number, alpha: number): Promise<void> {
  const bridge = getBridge();
  if (!bridge) return;
  await invokeCommand(bridge, "set_window_background_color", { red, green, blue, alpha });
}
