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

/**
 * Asks the core to look at the configuration file now; a change by another program comes back
 * as CONFIG_UPDATED_EVENT (or CONFIG_UNREADABLE_EVENT). For file systems that do not report
 * changes by themselves; outside the desktop program there is nothing to look at.
 */
export async function checkConfig(): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "config_check"),
    () => undefined,
  );
}

/** A project whose change by another program the saved version replaced. */
export interface OverriddenProject {
  id: string;
  title: string;
}

/**
 * Saves the whole record. When another program changed the file meanwhile, the core merges;
 * the answer names the projects both changed, where the page's version won.
 */
export async function saveConfig(config: AppConfig): Promise<OverriddenProject[]> {
  const answer = await viaBridge(
    (bridge) => invokeCommand<unknown>(bridge, "save_config", { config }),
    () => savePreviewConfig(window.localStorage, config),
  );
  return overriddenProjects(answer);
}

function overriddenProjects(answer: unknown): OverriddenProject[] {
  if (!answer || typeof answer !== "object") return [];
  const list = (answer as { overridden?: unknown }).overridden;
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: unknown) => {
    if (!entry || typeof entry !== "object") return [];
    const { id, title } = entry as Record<string, unknown>;
    return typeof id === "string" && typeof title === "string" ? [{ id, title }] : [];
  });
}

export async function exportConfig(targetPath: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "export_config", { targetPath }), desktopOnly(PREVIEW_MESSAGES.exportConfig));
}

/** What importing a backup would bring, counted; rejects as the import itself would. */
export interface BackupSummary {
  projects: number;
  categories: number;
  editors: number;
}

export async function inspectBackup(sourcePath: string): Promise<BackupSummary> {
  const answer = await viaBridge(
    (bridge) => invokeCommand<unknown>(bridge, "inspect_backup", { sourcePath }),
    desktopOnly(PREVIEW_MESSAGES.importConfig),
  );
  const count = (key: string) => {
    const value = answer && typeof answer === "object" ? (answer as Record<string, unknown>)[key] : undefined;
    return typeof value === "number" ? value : 0;
  };
  return { projects: count("projects"), categories: count("categories"), editors: count("editors") };
}

/** Replaces the configuration with a backup's; answers the imported record. */
export async function importConfig(sourcePath: string): Promise<AppConfig> {
  return viaBridge(
    (bridge) => invokeCommand<AppConfig>(bridge, "import_config", { sourcePath }),
    desktopOnly(PREVIEW_MESSAGES.importConfig),
  );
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

/** What creating a project folder made. */
export interface CreatedFolder {
  path: string;
  name: string;
  /** A Git repository was initialised in it. */
  git: boolean;
  /** …with an empty first commit (only when the user has a Git identity). */
  committed: boolean;
}

/** Creates `name` in `parent`, optionally from a template folder and as a Git repository. */
export async function createProjectFolder(parent: string, name: string, git: boolean, template: string | null): Promise<CreatedFolder> {
  const answer = await viaBridge(
    (bridge) => invokeCommand<unknown>(bridge, "create_project_folder", { parent, name, git, template }),
    desktopOnly("新建项目文件夹需要在桌面应用中使用"),
  );
  const fields = answer && typeof answer === "object" ? (answer as Record<string, unknown>) : {};
  return {
    path: typeof fields.path === "string" ? fields.path : `${parent}/${name}`,
    name: typeof fields.name === "string" ? fields.name : name,
    git: fields.git === true,
    committed: fields.committed === true,
  };
}

/** The templates in a templates folder: its sub-folders, by name. */
export async function listTemplates(folder: string): Promise<string[]> {
  return viaBridge(
    async (bridge) => {
      const answer = await invokeCommand<unknown>(bridge, "list_templates", { folder });
      return Array.isArray(answer) ? answer.filter((name): name is string => typeof name === "string") : [];
    },
    () => [],
  );
}

/** Opens the terminal in `dir` with the user's shell and no command. */
export async function openTerminalAt(terminal: TerminalConfig, dir: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "open_terminal", { terminal, dir }), desktopOnly(PREVIEW_MESSAGES.runInTerminal));
}
