// One thin wrapper per core command. Components never reach the bridge themselves; outside
// the desktop program each wrapper falls back to the browser preview behaviour.
import { readGitStates, readScanResult, type GitState, type RepoScanResult } from "@/model/git";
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

/**
 * The Git state of the working trees the paths lie in, by path; paths outside any repository
 * are missing from the answer. Empty in the browser preview, which cannot look.
 */
export async function gitStatus(paths: string[]): Promise<Map<string, GitState>> {
  const bridge = getBridge();
  if (!bridge || paths.length === 0) return new Map();
  return readGitStates(await invokeCommand<unknown>(bridge, "git_status", { paths }));
}

/** The event that reports a repository search's progress ({scanId, progress, folders, found}). */
export const REPO_SCAN_EVENT = "orvik://repo-scan";

/**
 * Searches `root` for Git repositories in the core, reporting progress as REPO_SCAN_EVENT under
 * `scanId`. Resolves when the search ends or has been cancelled.
 */
export async function scanRepositories(root: string, scanId: string, maxDepth: number): Promise<RepoScanResult> {
  const bridge = getBridge();
  // The preview's folder picker never answers, so no search starts there.
  if (!bridge) throw new Error("扫描仓库需要在桌面应用中使用");
  return readScanResult(await invokeCommand<unknown>(bridge, "scan_repositories", { root, scanId, maxDepth }));
}

/** Stops the search `scanId` at once; harmless when it has ended. */
export async function cancelRepositoryScan(scanId: string): Promise<void> {
  const bridge = getBridge();
  if (!bridge) return;
  await invokeCommand(bridge, "cancel_repository_scan", { scanId });
}
