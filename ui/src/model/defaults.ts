import { DEFAULT_APPEARANCE } from "./appearance";
import type { AppConfig, EditorPreset, ProjectCategory, TerminalPreset } from "./types";

// The names and records the interface falls back on. The core writes the same defaults into a
// new configuration file, and its values are the ones that count: these must stay identical.
// Names stored in Chinese are shown in the interface language while a record still carries
// them (see i18n/translate).

export const SYSTEM_TERMINAL_ID = "system";
export const SYSTEM_TERMINAL_NAME = "系统默认终端";
/** The single custom terminal of older configurations, kept as a list entry of its own. */
export const LEGACY_TERMINAL_ID = "legacy-terminal";
export const LEGACY_TERMINAL_NAME = "自定义终端";

/**
 * The built-in entry that runs presets inside Orvik, in the run panel. Older readers of the
 * file take its unknown kind for the system terminal, which is the right fall-back.
 */
export const PANEL_TERMINAL_ID = "orvik-panel";
export const PANEL_TERMINAL_KIND = "orvik";
export const PANEL_TERMINAL_NAME = "Orvik 运行面板";

export function panelTerminal(): TerminalPreset {
  return { id: PANEL_TERMINAL_ID, name: PANEL_TERMINAL_NAME, kind: PANEL_TERMINAL_KIND, command: "" };
}

/** Where an editor's arguments take the project folder. */
export const PATH_PLACEHOLDER = "{path}";

export function defaultCategories(): ProjectCategory[] {
  return [
    { id: "category-1", name: "分类 1" },
    { id: "category-2", name: "分类 2" },
  ];
}

/** The terminal that is always there: whatever the system opens as its terminal. */
export function systemTerminal(): TerminalPreset {
  return { id: SYSTEM_TERMINAL_ID, name: SYSTEM_TERMINAL_NAME, kind: "system", command: "" };
}

export function legacyTerminalPreset(command: string): TerminalPreset {
  return { id: LEGACY_TERMINAL_ID, name: LEGACY_TERMINAL_NAME, kind: "custom", command };
}

export function defaultTerminals(): TerminalPreset[] {
  return [systemTerminal()];
}

/** Offered when the configuration has no editor yet (the core stores none by default). */
export function defaultEditors(): EditorPreset[] {
  return [
    { id: "zed", name: "Zed", command: "zed", args: [PATH_PLACEHOLDER] },
    { id: "code", name: "VS Code", command: "code", args: [PATH_PLACEHOLDER] },
    { id: "cursor", name: "Cursor", command: "cursor", args: [PATH_PLACEHOLDER] },
  ];
}

/**
 * The record the interface works with before anything is loaded, in the browser preview when
 * nothing is stored, and as the base every configuration is normalised onto. A fresh copy on
 * every call so no caller can change another's defaults.
 */
export function defaultConfig(): AppConfig {
  return {
    projects: [],
    categories: defaultCategories(),
    editors: [],
    terminals: defaultTerminals(),
    defaultTerminalId: SYSTEM_TERMINAL_ID,
    terminal: { kind: "system", command: "" },
    appearance: { ...DEFAULT_APPEARANCE },
  };
}
