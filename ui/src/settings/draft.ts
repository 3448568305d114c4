import { normalizeAppearance } from "@/model/appearance";
import { defaultEditors, PANEL_TERMINAL_ID, panelTerminal, PATH_PLACEHOLDER, SYSTEM_TERMINAL_ID, systemTerminal } from "@/model/defaults";
import { newId } from "@/model/ids";
import { normalizeConfig } from "@/model/normalize";
import type { AppConfig, AppearanceConfig, EditorPreset, TerminalConfig, TerminalPreset } from "@/model/types";

// The settings dialog edits a copy of the editors, terminals and appearance, and writes it back
// over the configuration held at the moment the user applies. Everything here is pure: each
// change returns a new draft.

export interface SettingsDraft {
  editors: EditorPreset[];
  /** Null when there is no default editor. */
  defaultEditorId: string | null;
  terminals: TerminalPreset[];
  defaultTerminalId: string | null;
  appearance: AppearanceConfig;
  /** "" for none. */
  projectTemplatesFolder: string;
  /** Agents may start, read and stop runs. */
  agentRunsAllowed: boolean;
}

/** An editor without arguments is given the project folder as its one argument. */
export function withPathArgument(editor: EditorPreset): EditorPreset {
  return Array.isArray(editor.args) && editor.args.length > 0 ? editor : { ...editor, args: [PATH_PLACEHOLDER] };
}

/** The draft a dialog opening on `config` starts from. */
export function initialDraft(config: AppConfig): SettingsDraft {
  const editors = (config.editors.length > 0 ? config.editors : defaultEditors()).map(withPathArgument);
  const terminals = config.terminals.map((terminal) => ({ ...terminal }));
  if (!terminals.some((terminal) => terminal.id === SYSTEM_TERMINAL_ID)) terminals.unshift(systemTerminal());
  // The run panel is offered beside the system terminal; it is stored once settings are saved.
  if (!terminals.some((terminal) => terminal.id === PANEL_TERMINAL_ID)) {
    const system = terminals.findIndex((terminal) => terminal.id === SYSTEM_TERMINAL_ID);
    terminals.splice(system + 1, 0, panelTerminal());
  }
  return {
    editors,
    defaultEditorId: config.defaultEditorId ? config.defaultEditorId : (editors[0]?.id ?? null),
    terminals,
    defaultTerminalId: config.defaultTerminalId ?? terminals[0]?.id ?? null,
    appearance: normalizeAppearance(config.appearance),
    projectTemplatesFolder: config.projectTemplatesFolder ?? "",
    agentRunsAllowed: config.agentRunsAllowed === true,
  };
}

/** What the single-terminal field of older configurations holds for a terminal. */
export function legacyTerminalRecord(terminal: TerminalPreset | undefined): TerminalConfig {
  const kind = terminal?.kind ? terminal.kind : "system";
  return { kind, command: kind === "custom" ? (terminal?.command ?? "") : "" };
}

/**
 * The configuration applying the draft writes: the held one (with whatever projects and
 * categories it has at that moment) with the draft's fields in place.
 */
export function appliedConfig(held: AppConfig, draft: SettingsDraft): AppConfig {
  const defaultTerminal = draft.terminals.find((terminal) => terminal.id === draft.defaultTerminalId);
  const { defaultEditorId: _replaced, projectTemplatesFolder: _replacedFolder, agentRunsAllowed: _replacedRuns, ...rest } = held;
  // Both are stored only when set, so a file that never used them stays as it was.
  const templates = draft.projectTemplatesFolder.trim() === "" ? {} : { projectTemplatesFolder: draft.projectTemplatesFolder };
  const agentRuns = draft.agentRunsAllowed ? { agentRunsAllowed: true } : {};
  return {
    ...rest,
    ...templates,
    ...agentRuns,
    editors: draft.editors.map(withPathArgument),
    ...(draft.defaultEditorId !== null ? { defaultEditorId: draft.defaultEditorId } : {}),
    terminals: draft.terminals,
    defaultTerminalId: draft.defaultTerminalId,
    terminal: legacyTerminalRecord(defaultTerminal),
    appearance: draft.appearance,
  };
}

// --- editors

function hasEditor(draft: SettingsDraft, id: string | null): boolean {
  return id !== null && draft.editors.some((editor) => editor.id === id);
}

/** A chosen program: its display name, the command that starts it and, for an application
 *  entry, the arguments the entry gives it. */
export interface ChosenExecutable {
  name: string;
  command: string;
  args?: string[];
}

/** Editor arguments from an application entry; the folder is always passed somewhere. */
function editorArgs(args: string[] | undefined): string[] {
  if (!args || args.length === 0) return [PATH_PLACEHOLDER];
  return args.some((arg) => arg.includes(PATH_PLACEHOLDER)) ? args : [...args, PATH_PLACEHOLDER];
}

/** A new editor goes to the top and becomes the default when there is none. */
export function addEditor(draft: SettingsDraft, chosen: ChosenExecutable, id: string = newId()): SettingsDraft {
  const editor: EditorPreset = { id, name: chosen.name, command: chosen.command, args: editorArgs(chosen.args) };
  return {
    ...draft,
    editors: [editor, ...draft.editors],
    defaultEditorId: hasEditor(draft, draft.defaultEditorId) ? draft.defaultEditorId : id,
  };
}

/** Points an editor at another program; its id stays, and so do its arguments unless the
 *  program came with its own. */
export function chooseEditor(draft: SettingsDraft, id: string, chosen: ChosenExecutable): SettingsDraft {
  return {
    ...draft,
    editors: draft.editors.map((editor) =>
      editor.id === id
        ? { ...editor, name: chosen.name, command: chosen.command, args: chosen.args ? editorArgs(chosen.args) : editor.args }
        : editor,
    ),
  };
}

/** Removing the default editor makes the first remaining one the default, or none. */
export function deleteEditor(draft: SettingsDraft, id: string): SettingsDraft {
  const editors = draft.editors.filter((editor) => editor.id !== id);
  const defaultEditorId = draft.defaultEditorId === id ? (editors[0]?.id ?? null) : draft.defaultEditorId;
  return { ...draft, editors, defaultEditorId };
}

// --- terminals

export function addTerminal(draft: SettingsDraft, chosen: ChosenExecutable, id: string = newId()): SettingsDraft {
  const terminal: TerminalPreset = { id, name: chosen.name, kind: "custom", command: chosen.command };
  const hasDefault = draft.terminals.some((existing) => existing.id === draft.defaultTerminalId);
  return { ...draft, terminals: [terminal, ...draft.terminals], defaultTerminalId: hasDefault ? draft.defaultTerminalId : id };
}

export function chooseTerminal(draft: SettingsDraft, id: string, chosen: ChosenExecutable): SettingsDraft {
  return {
    ...draft,
    terminals: draft.terminals.map((terminal) =>
      terminal.id === id ? { ...terminal, name: chosen.name, kind: "custom", command: chosen.command } : terminal,
    ),
  };
}

/** Only custom terminals can be removed; the built-in one always stays to fall back on. */
export function canRemoveTerminal(terminal: TerminalPreset): boolean {
  return terminal.kind === "custom";
}

export function deleteTerminal(draft: SettingsDraft, id: string): SettingsDraft {
  const target = draft.terminals.find((terminal) => terminal.id === id);
  if (!target || !canRemoveTerminal(target)) return draft;
  const terminals = draft.terminals.filter((terminal) => terminal.id !== id);
  const fallback = terminals.find((terminal) => terminal.kind === "system") ?? terminals[0];
  const defaultTerminalId = draft.defaultTerminalId === id ? (fallback?.id ?? null) : draft.defaultTerminalId;
  return { ...draft, terminals, defaultTerminalId };
}

// --- appearance

export function withAppearance(draft: SettingsDraft, change: Partial<AppearanceConfig>): SettingsDraft {
  return { ...draft, appearance: { ...draft.appearance, ...change } };
}

// --- backups

/** The bytes the applied configuration takes as compact JSON in UTF-8. */
export function configSizeBytes(config: AppConfig): number {
  return new TextEncoder().encode(JSON.stringify(normalizeConfig(config))).length;
}

/** "900" "B", "1.5" "KB", "2.0" "MB". */
export function formatSize(bytes: number): { value: string; unit: string } {
  const kib = 1024;
  const mib = kib * 1024;
  const text = bytes < kib ? `${bytes} B` : bytes < mib ? `${(bytes / kib).toFixed(1)} KB` : `${(bytes / mib).toFixed(1)} MB`;
  const [value, unit] = text.split(" ") as [string, string];
  return { value, unit };
}

/** The proposed name of an export made at `now`. */
export function backupFileName(now: Date): string {
  return `orvik-config-${Math.floor(now.getTime() / 1000)}.json`;
}
