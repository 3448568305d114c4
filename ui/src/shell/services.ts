// Services of the desktop shell and of the web view itself.
import { callService, getBridge } from "./bridge";
import { PREVIEW_MESSAGES } from "./preview";

export const CONFIG_UPDATED_EVENT = "orvik-config-updated";
export const FILE_DROP_EVENT = "orvik://file-drop";
export const FALLBACK_VERSION = "1.0.0";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
}

function pathOrNull(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  // A multiple-selection answer is a list; the interface only ever asks for one path.
  if (Array.isArray(value) && typeof value[0] === "string") return value[0];
  return null;
}

/** The native open dialog; null when the user cancels (and always in the browser preview). */
export async function openDialog(options: OpenDialogOptions): Promise<string | null> {
  const bridge = getBridge();
  if (!bridge) return null;
  const { directory = false, multiple = false, filters = [] } = options;
  return pathOrNull(await callService(bridge, "dialog.open", { directory, multiple, filters }));
}

export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  const bridge = getBridge();
  if (!bridge) return null;
  const { defaultPath = "", filters = [] } = options;
  return pathOrNull(await callService(bridge, "dialog.save", { defaultPath, filters }));
}

const BROWSER_URL_SCHEMES = new Set(["http:", "https:", "mailto:"]);

export async function openUrl(url: string): Promise<void> {
  const bridge = getBridge();
  if (bridge) {
    await callService(bridge, "opener.openUrl", { url });
    return;
  }
  // In the preview only web addresses open, in a new tab, never script or file URLs.
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(`Invalid URL: ${url}`);
  }
  if (!BROWSER_URL_SCHEMES.has(parsed.protocol)) throw new Error(`Unsupported URL: ${url}`);
  window.open(parsed.href, "_blank", "noopener,noreferrer");
}

export async function openPath(path: string): Promise<void> {
  const bridge = getBridge();
  if (!bridge) throw new Error(PREVIEW_MESSAGES.openPath);
  await callService(bridge, "opener.openPath", { path });
}

/** The program's version; "1.0.0" outside the desktop program or when the shell cannot tell. */
export async function appVersion(): Promise<string> {
  const bridge = getBridge();
  if (!bridge) return FALLBACK_VERSION;
  try {
    const version = await callService<unknown>(bridge, "app.version");
    return typeof version === "string" && version !== "" ? version : FALLBACK_VERSION;
  } catch {
    return FALLBACK_VERSION;
  }
}

/** Paints the window and its web view; channels are integers 0…255. */
export async function setShellBackgroundColor(red: number, green: number, blue: number, alpha: number): Promise<void> {
  const bridge = getBridge();
  if (!bridge) return;
  await callService(bridge, "window.setBackgroundColor", { red, green, blue, alpha });
}

/** Subscribes to a core event inside the desktop program; a no-op in the browser preview. */
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  const bridge = getBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, handler);
}

/** Absolute paths of a file-drop event; anything malformed gives an empty list. */
export function droppedPaths(payload: unknown): string[] {
  if (!payload || typeof payload !== "object") return [];
  const paths = (payload as { paths?: unknown }).paths;
  return Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string") : [];
}

export async function writeClipboard(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error("Clipboard is not available");
  await navigator.clipboard.writeText(text);
}

export function confirmAction(question: string): boolean {
  return window.confirm(question);
}

interface EyeDropperResult {
  sRGBHex: string;
}
interface EyeDropperInstance {
  open(): Promise<EyeDropperResult>;
}
type EyeDropperConstructor = new () => EyeDropperInstance;

function eyeDropperConstructor(): EyeDropperConstructor | undefined {
  return (window as unknown as { EyeDropper?: EyeDropperConstructor }).EyeDropper;
}

export function hasScreenColorSampler(): boolean {
  return typeof window !== "undefined" && typeof eyeDropperConstructor() === "function";
}

/** Opens the screen colour sampler; null when the user cancels or none is offered. */
export async function pickScreenColor(): Promise<string | null> {
  const EyeDropper = eyeDropperConstructor();
  if (!EyeDropper) return null;
  try {
    const result = await new EyeDropper().open();
    return result.sRGBHex;
  } catch {
    return null;
  }
}

/**
 * The user's home directory as the desktop program knows it, so paths under it can be shown
 * with "~"; null in the browser preview or when the shell cannot tell.
 */
export async function homeDir(): Promise<string | null> {
  const bridge = getBridge();
  if (!bridge) return null;
  try {
    const home = await callService<unknown>(bridge, "app.homeDir");
    return typeof home === "string" && home.startsWith("/") ? home : null;
  } catch {
    return null;
  }
}

/**
 * The terminal program a launch with the built-in terminal would start on this machine, by
 * name; null when none is found, in the browser preview, or when the shell cannot tell.
 */
export async function systemTerminal(): Promise<string | null> {
  const bridge = getBridge();
  if (!bridge) return null;
  try {
    const name = await callService<unknown>(bridge, "terminal.system");
    return typeof name === "string" && name !== "" ? name : null;
  } catch {
    return null;
  }
}

/** Where a bare command name is found on PATH, as an absolute path; null when it is not. */
export async function resolveCommand(command: string): Promise<string | null> {
  const bridge = getBridge();
  if (!bridge) return null;
  try {
    const path = await callService<unknown>(bridge, "path.resolve", { command });
    return typeof path === "string" && path.startsWith("/") ? path : null;
  } catch {
    return null;
  }
}

/** An application as its .desktop file describes it. */
export interface DesktopEntry {
  /** The entry's Name; empty when it has none. */
  name: string;
  /** The Exec line without its field codes, as a person reads it. */
  exec: string;
  /** The program the entry starts. */
  program: string;
  /** Its arguments, with "{path}" where the entry takes a file. */
  args: string[];
}

/**
 * Reads a .desktop file for the application it stands for; rejects with the shell's text when
 * the file is no application. Null in the browser preview, which offers no file to read.
 */
export async function readDesktopEntry(path: string): Promise<DesktopEntry | null> {
  const bridge = getBridge();
  if (!bridge) return null;
  const entry = await callService<unknown>(bridge, "desktopEntry.read", { path });
  if (!entry || typeof entry !== "object") throw new Error(`Invalid desktop entry: ${path}`);
  const { name, exec, program, args } = entry as Record<string, unknown>;
  if (typeof program !== "string" || program === "") throw new Error(`Invalid desktop entry: ${path}`);
  return {
    name: typeof name === "string" ? name : "",
    exec: typeof exec === "string" ? exec : program,
    program,
    args: Array.isArray(args) ? args.filter((arg): arg is string => typeof arg === "string") : [],
  };
}
