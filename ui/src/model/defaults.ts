import { DEFAULT_APPEARANCE } from "./appearance";
import type { AppConfig, ProjectCategory, TerminalPreset } from "./types";

export const SYSTEM_TERMINAL_ID = "system";
export const LEGACY_TERMINAL_ID = "legacy-terminal";

export function defaultCategories(): ProjectCategory[] {
  return [
    { id: "category-1", name: "分类 1" },
    { id: "category-2", name: "分类 2" },
  ];
}

export function defaultTerminals(): TerminalPreset[] {
  return [{ id: SYSTEM_TERMINAL_ID, name: "系统默认终端", kind: "system", command: "" }];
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
