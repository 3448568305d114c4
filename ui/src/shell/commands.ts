// One thin wrapper per core command. Components never reach the bridge themselves; outside
// the desktop program each wrapper falls back to the browser preview behaviour (viaBridge).
import { readGitStates, readScanResult, type GitState, type RepoScanResult } from "@/model/git";
import type { AppConfig, DirInfo, InstalledFontFamily, McpStatus, TerminalConfig } from "@/model/types";
import { desktopOnly, invokeCommand, viaBridge } from "./bridge";
import { loadPreviewConfig, PREVIEW_MESSAGES, previewMcpStatus, savePreviewConfig } from "./preview";

export async function loadConfig(): Promise<AppConfig> {
  return viaBridge(
    (bridge) => invokeCommand<AppConfig>(bridge, "load_config"),
    () => loadPreviewConfig(window.localStorage),
  );
}

export async function saveConfig(config: AppConfig): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "save_config", { config }),
    () => savePreviewConfig(window.localStorage, config),
  );
}

export async function exportConfig(targetPath: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "export_config", { targetPath }), desktopOnly(PREVIEW_MESSAGES.exportConfig));
}

/** The core answers with the imported record, but callers reload instead of using it. */
export async function importConfig(sourcePath: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "import_config", { sourcePath }), desktopOnly(PREVIEW_MESSAGES.importConfig));
}

export async function openInEditor(command: string, args: string[], path: string): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "open_in_editor", { command, args, path }),
    desktopOnly(PREVIEW_MESSAGES.openInEditor),
  );
}

export async function runInTerminal(terminal: TerminalConfig, dir: string, command: string): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "run_in_terminal", { terminal, dir, command }),
    desktopOnly(PREVIEW_MESSAGES.runInTerminal),
  );
}

export async function filterDirs(paths: string[]): Promise<DirInfo[]> {
  return viaBridge((bridge) => invokeCommand<DirInfo[]>(bridge, "filter_dirs", { paths }), () => []);
}

export async function listInstalledFontFamilies(): Promise<InstalledFontFamily[]> {
  return viaBridge((bridge) => invokeCommand<InstalledFontFamily[]>(bridge, "list_installed_font_families"), () => []);
}

export async function getMcpStatus(): Promise<McpStatus> {
  return viaBridge((bridge) => invokeCommand<McpStatus>(bridge, "get_mcp_status"), previewMcpStatus);
}

/** Channels are fractions 0…1. Only the desktop program has a native window to paint. */
export async function setWindowBackgroundColor(red: number, green: number, blue: number, alpha: number): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "set_window_background_color", { red, green, blue, alpha }),
    () => undefined,
  );
}

/**
 * The Git state of the working trees the paths lie in, by path; paths outside any repository
 * are missing from the answer. Empty in the browser preview, which cannot look.
 */
export async function gitStatus(paths: string[]): Promise<Map<string, GitState>> {
  if (paths.length === 0) return new Map();
  return viaBridge(
    async (bridge) => readGitStates(await invokeCommand<unknown>(bridge, "git_status", { paths })),
    () => new Map<string, GitState>(),
  );
}

/** The event that reports a repository search's progress ({scanId, progress, folders, found}). */
export const REPO_SCAN_EVENT = "orvik://repo-scan";

/**
 * Searches `root` for Git repositories in the core, reporting progress as REPO_SCAN_EVENT under
 * `scanId`. Resolves when the search ends or has been cancelled.
 */
export async function scanRepositories(root: string, scanId: string, maxDepth: number): Promise<RepoScanResult> {
  return viaBridge(
    async (bridge) => readScanResult(await invokeCommand<unknown>(bridge, "scan_repositories", { root, scanId, maxDepth })),
    // The preview's folder picker never answers, so no search starts there.
    desktopOnly("扫描仓库需要在桌面应用中使用"),
  );
}

/** Stops the search `scanId` at once; harmless when it has ended. */
export async function cancelRepositoryScan(scanId: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "cancel_repository_scan", { scanId }), () => undefined);
}
