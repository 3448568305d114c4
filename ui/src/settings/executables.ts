import { defaultEditors, PANEL_TERMINAL_KIND } from "@/model/defaults";
import type { EditorPreset, TerminalPreset } from "@/model/types";
import type { DesktopEntry } from "@/shell/services";
import type { ChosenExecutable } from "./draft";

// How chosen programs are named and described in the editor and terminal lists.

const KNOWN_NAMES: Readonly<Record<string, string>> = {
  ...Object.fromEntries(defaultEditors().map((editor) => [editor.command, editor.name])),
  iterm: "iTerm",
  iterm2: "iTerm",
  tabby: "Tabby",
  terminal: "Terminal",
  warp: "Warp",
};

const APP_BUNDLE = /\.app$/i;

/**
 * The name a program is listed under, from its path: the application bundle in the path if
 * there is one, else the file name; without ".app" and without one further extension; the
 * well-known editors and terminals by their usual names.
 */
export function executableDisplayName(path: string): string {
  const parts = path.split(/[/\\]/).filter((part) => part !== "");
  let name = parts.find((part) => APP_BUNDLE.test(part)) ?? parts.at(-1) ?? "Editor";
  name = name.replace(APP_BUNDLE, "");
  const dot = name.lastIndexOf(".");
  if (dot >= 0) name = name.slice(0, dot);
  return Object.hasOwn(KNOWN_NAMES, name.toLowerCase()) ? KNOWN_NAMES[name.toLowerCase()]! : name;
}

/** The default editors' commands, which are shown as the file they are found at. */
export const WELL_KNOWN_EDITOR_COMMANDS: readonly string[] = defaultEditors().map((editor) => editor.command);

/**
 * The line under an editor's name: for the default editors' bare commands, the file the command
 * is found at on PATH (`resolved`, when found); for every other editor, its command.
 */
export function editorSubtitle(editor: Pick<EditorPreset, "command">, resolved: ReadonlyMap<string, string | null>): string {
  if (WELL_KNOWN_EDITOR_COMMANDS.includes(editor.command)) return resolved.get(editor.command) ?? editor.command;
  return editor.command;
}

/** Shown for the built-in terminal when no terminal program is found on this machine. */
export const FALLBACK_TERMINAL_NAME = "GNOME Terminal";

/**
 * The line under a terminal's name: a custom terminal's command; for the others, the terminal
 * program that launching would start here (`systemTerminal`), or the usual Linux one.
 */
export function terminalSubtitle(terminal: Pick<TerminalPreset, "kind" | "command">, systemTerminal: string | null, runsInside = ""): string {
  if (terminal.kind === "custom") return terminal.command;
  if (terminal.kind === PANEL_TERMINAL_KIND) return runsInside;
  return systemTerminal ?? FALLBACK_TERMINAL_NAME;
}

export function isDesktopEntryPath(path: string): boolean {
  return /\.desktop$/i.test(path);
}

/**
 * What a chosen file stands for. A .desktop file stands for the application it describes (its
 * Name, and the program and arguments of its Exec line), since the file itself cannot be
 * started; any other file is the program itself.
 */
export function chosenExecutable(path: string, entry: DesktopEntry | null): ChosenExecutable {
  if (entry === null) return { name: executableDisplayName(path), command: path };
  const name = entry.name.trim() !== "" ? entry.name.trim() : executableDisplayName(path);
  return { name, command: entry.program, args: entry.args };
}
