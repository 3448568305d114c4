// Services of the desktop shell and of the web view itself.
import { callService, desktopOnly, viaBridge } from "./bridge";
import { PREVIEW_MESSAGES } from "./preview";

export const CONFIG_UPDATED_EVENT = "orvik-config-updated";
/** Another program left a file that does not read as a configuration: {code, message}. */
export const CONFIG_UNREADABLE_EVENT = "orvik://config-unreadable";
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

/**
 * The shell's answer when it is text that `accept` takes; `fallback` otherwise, in the browser
 * preview, and when the shell cannot tell.
 */
async function askShell<Fallback>(
  service: string,
  args: object | undefined,
  accept: (text: string) => boolean,
  fallback: Fallback,
): Promise<string | Fallback> {
  return viaBridge(
    async (bridge) => {
      try {
        const answer = await callService<unknown>(bridge, service, args);
        return typeof answer === "string" && accept(answer) ? answer : fallback;
      } catch {
        return fallback;
      }
    },
    () => fallback,
  );
}

function pathOrNull(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  // A multiple-selection answer is a list; the interface only ever asks for one path.
  if (Array.isArray(value) && typeof value[0] === "string") return value[0];
  return null;
}

/** The native open dialog; null when the user cancels (and always in the browser preview). */
export async function openDialog(options: OpenDialogOptions): Promise<string | null> {
  const { directory = false, multiple = false, filters = [] } = options;
  return viaBridge(async (bridge) => pathOrNull(await callService(bridge, "dialog.open", { directory, multiple, filters })), () => null);
}

export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  const { defaultPath = "", filters = [] } = options;
  return viaBridge(async (bridge) => pathOrNull(await callService(bridge, "dialog.save", { defaultPath, filters })), () => null);
}

const BROWSER_URL_SCHEMES = new Set(["http:", "https:", "mailto:"]);

export async function openUrl(url: string): Promise<void> {
  await viaBridge((bridge) => callService(bridge, "opener.openUrl", { url }), () => openInBrowserTab(url));
}

// In the preview only web addresses open, in a new tab, never script or file URLs.
function openInBrowserTab(url: string): void {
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
  await viaBridge((bridge) => callService(bridge, "opener.openPath", { path }), desktopOnly(PREVIEW_MESSAGES.openPath));
}

/** The program's version; "1.0.0" outside the desktop program or when the shell cannot tell. */
export async function appVersion(): Promise<string> {
  return askShell("app.version", undefined, (version) => version !== "", FALLBACK_VERSION);
}

/**
 * Writes a line about a failure inside the page to the program's standard error, where the
 * user's bug report can find it; the browser preview logs to the console instead.
 */
export async function logError(message: string): Promise<void> {
  console.error(message);
  await viaBridge(
    (bridge) => callService(bridge, "app.logError", { message }).catch(() => undefined),
    () => undefined,
  );
}

/**
 * The language the system's locale asks for ("zh-CN" when LC_ALL, LC_MESSAGES or LANG starts
 * with "zh", else "en-US"); the browser's own language in the preview. Used while the stored
 * configuration, which names the user's choice, cannot be read.
 */
export async function systemLanguage(): Promise<string> {
  const browser = typeof navigator !== "undefined" && navigator.language?.toLowerCase().startsWith("zh") ? "zh-CN" : "en-US";
  return askShell("app.systemLanguage", undefined, (language) => language === "zh-CN" || language === "en-US", browser);
}

/** Where the running program is, for an agent's configuration to start it; null when unknown. */
export async function executablePath(): Promise<string | null> {
  return askShell("app.executablePath", undefined, (path) => path.startsWith("/"), null);
}

/** Paints the window and its web view; channels are integers 0…255. */
export async function setShellBackgroundColor(red: number, green: number, blue: number, alpha: number): Promise<void> {
  await viaBridge((bridge) => callService(bridge, "window.setBackgroundColor", { red, green, blue, alpha }), () => undefined);
}

/** Subscribes to a core event inside the desktop program; a no-op in the browser preview. */
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  return viaBridge(
    (bridge) => bridge.listen(event, handler),
    () => () => {},
  );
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
  return askShell("app.homeDir", undefined, (home) => home.startsWith("/"), null);
}

/**
 * The terminal program a launch with the built-in terminal would start on this machine, by
 * name; null when none is found, in the browser preview, or when the shell cannot tell.
 */
export async function systemTerminal(): Promise<string | null> {
  return askShell("terminal.system", undefined, (name) => name !== "", null);
}

/** Where a bare command name is found on PATH, as an absolute path; null when it is not. */
export async function resolveCommand(command: string): Promise<string | null> {
  return askShell("path.resolve", { command }, (path) => path.startsWith("/"), null);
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
  return viaBridge(async (bridge) => desktopEntryOf(path, await callService<unknown>(bridge, "desktopEntry.read", { path })), () => null);
}

function desktopEntryOf(path: string, entry: unknown): DesktopEntry {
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
