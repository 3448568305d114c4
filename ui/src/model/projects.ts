import type { AppConfig, EditorPreset, LaunchPreset, Project } from "./types";

// Queries about one project that the board, the quick ways of launching and the dialogs share.

function isBlank(text: string | null | undefined): boolean {
  return (text ?? "").trim() === "";
}

const MAC_HOME = /^\/Users\/[^/]+(?=\/|$)/;

/**
 * The path as shown on cards and rows: a leading macOS home ("/Users/{name}") or the user's own
 * home directory becomes "~". Anything else, including a path that merely starts with the
 * home directory's text ("/home/ann2" for "/home/ann"), shows unchanged.
 */
export function displayPath(path: string, homeDir?: string | null): string {
  const mac = MAC_HOME.exec(path);
  if (mac) return `~${path.slice(mac[0].length)}`;
  const home = homeDir ? homeDir.replace(/\/+$/, "") : "";
  if (home === "") return path;
  if (path === home) return "~";
  if (path.startsWith(`${home}/`)) return `~${path.slice(home.length)}`;
  return path;
}

export function defaultPreset(project: Pick<Project, "presets" | "defaultPresetId">): LaunchPreset | undefined {
  if (!project.defaultPresetId) return undefined;
  return (project.presets ?? []).find((preset) => preset.id === project.defaultPresetId);
}

/** Presets that have something to run, in stored order. */
export function runnablePresets(project: Pick<Project, "presets">): LaunchPreset[] {
  return (project.presets ?? []).filter((preset) => !isBlank(preset.command));
}

export interface LaunchButtonState {
  /** The default preset's name; empty when the button should read "launch". */
  label: string;
  /** The main part launches the default preset. */
  enabled: boolean;
  /** Presets offered by the chevron's menu (each in the run panel and in a terminal). */
  menu: LaunchPreset[];
  menuEnabled: boolean;
}

export function launchButtonState(project: Pick<Project, "presets" | "defaultPresetId">): LaunchButtonState {
  const preset = defaultPreset(project);
  const menu = runnablePresets(project);
  return {
    label: preset?.name ?? "",
    enabled: preset !== undefined && !isBlank(preset.command),
    menu,
    // The menu offers each runnable preset in the run panel and in a terminal.
    menuEnabled: menu.length > 0,
  };
}

/**
 * The preset a launch runs: the one chosen from the menu, or else the default. Undefined when
 * there is none or it has nothing to run, which the caller reports instead of launching.
 */
export function presetToLaunch(project: Pick<Project, "presets" | "defaultPresetId">, presetId?: string): LaunchPreset | undefined {
  const preset = presetId === undefined ? defaultPreset(project) : (project.presets ?? []).find((entry) => entry.id === presetId);
  return preset && !isBlank(preset.command) ? preset : undefined;
}

/**
 * The editor a project opens in: its own choice when it has one, else the default. A project
 * whose own editor was removed gets none — it does not silently open somewhere else.
 */
export function resolveEditor(
  project: Pick<Project, "editorId">,
  config: Pick<AppConfig, "editors" | "defaultEditorId">,
): EditorPreset | undefined {
  const id = project.editorId ? project.editorId : config.defaultEditorId;
  if (!id) return undefined;
  return config.editors.find((editor) => editor.id === id);
}

export function hasUrl(project: Pick<Project, "url">): boolean {
  return (project.url ?? "") !== "";
}

export function isBlankText(text: string | null | undefined): boolean {
  return isBlank(text);
}
