import { normalizeAppearance } from "./appearance";
import { defaultCategories, defaultConfig, defaultTerminals, legacyTerminalPreset } from "./defaults";
import type { AppConfig, Project, TerminalConfig, TerminalPreset } from "./types";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function textField(record: Record<string, unknown>, key: string): string {
  const value = record[key];
  return typeof value === "string" ? value : "";
}

function legacyTerminal(input: Record<string, unknown>): TerminalConfig {
  const stored = input.terminal;
  if (!isObject(stored)) return { ...defaultConfig().terminal };
  return { kind: textField(stored, "kind"), command: textField(stored, "command") };
}

/**
 * The terminal list: the stored one when it has entries; otherwise the built-in list, preceded
 * by the single custom terminal older configurations kept in `terminal`, so it is not lost.
 */
function normalizeTerminals(input: Record<string, unknown>, legacy: TerminalConfig): TerminalPreset[] {
  const stored = input.terminals;
  if (Array.isArray(stored) && stored.length > 0) return stored.map((terminal) => ({ ...terminal }) as TerminalPreset);
  const terminals = defaultTerminals();
  if (legacy.kind === "custom" && legacy.command.trim() !== "") {
    terminals.unshift(legacyTerminalPreset(legacy.command));
  }
  return terminals;
}

function pickDefaultTerminal(
  terminals: TerminalPreset[],
  defaultTerminalId: unknown,
  legacy: TerminalConfig,
): TerminalPreset {
  return (
    terminals.find((terminal) => terminal.id === defaultTerminalId) ??
    terminals.find((terminal) => terminal.kind === legacy.kind && terminal.command === legacy.command) ??
    terminals[0]!
  );
}

function withoutDanglingCategory(project: Project, categoryIds: ReadonlySet<string>): Project {
  if (typeof project.categoryId === "string" && categoryIds.has(project.categoryId)) return project;
  if (!("categoryId" in project)) return project;
  const { categoryId: _dropped, ...rest } = project;
  return rest;
}

/**
 * Brings any configuration — loaded from the core, read from the browser preview's storage,
 * or built by the interface before a save — into the shape the interface relies on. Fields it
 * does not know are carried along. Every save goes through this, so what is stored is always
 * normalised.
 */
export function normalizeConfig(raw: unknown): AppConfig {
  const input = isObject(raw) ? raw : {};
  const categories = Array.isArray(input.categories)
    ? (input.categories as AppConfig["categories"])
    : defaultCategories();
  const legacy = legacyTerminal(input);
  const terminals = normalizeTerminals(input, legacy);
  const defaultTerminal = pickDefaultTerminal(terminals, input.defaultTerminalId, legacy);
  const categoryIds = new Set(categories.filter(isObject).map((category) => category.id));
  // A record from the preview's storage may hold anything; lists the board iterates over
  // must be lists.
  const projects = Array.isArray(input.projects) ? (input.projects as Project[]) : [];
  const editors = Array.isArray(input.editors) ? (input.editors as AppConfig["editors"]) : [];

  return {
    ...defaultConfig(),
    ...(input as Partial<AppConfig>),
    projects: projects.map((project) => (isObject(project) ? withoutDanglingCategory(project, categoryIds) : project)),
    categories,
    editors,
    terminals,
    defaultTerminalId: defaultTerminal.id,
    terminal: { kind: defaultTerminal.kind, command: defaultTerminal.command },
    appearance: normalizeAppearance(input.appearance),
  };
}
