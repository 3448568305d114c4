/**
 * The desktop shell injects `window.__ORVIK__` before the page runs. Its presence is the one
 * signal that the page runs inside the desktop program rather than in a plain browser.
 */
export interface OrvikBridge {
  /** Runs a core command; rejects with the core's error text. */
  invoke(command: string, args?: object): Promise<unknown>;
  /** Runs a service of the desktop shell itself (dialogs, opener, window colour, version). */
  shell(service: string, args?: object): Promise<unknown>;
  /** Subscribes to a core event; returns the function that ends the subscription. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /**
   * `invoke` or `shell` by kind, rejecting with {message, code, detail} instead of the bare
   * text, so that a failure the core gave a code can be worded in the page's language.
   */
  request?(kind: "invoke" | "shell", name: string, args?: object): Promise<unknown>;
}

declare global {
  interface Window {
    __ORVIK__?: OrvikBridge;
  }
}

export function getBridge(): OrvikBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__ORVIK__;
}

export function isDesktop(): boolean {
  return getBridge() !== undefined;
}

/**
 * The one place a call chooses between the desktop program and the browser preview: inside the
 * desktop program `call` gets the bridge; in the preview `preview` answers instead (or throws
 * what the preview cannot do).
 */
export function viaBridge<Desktop, Preview>(call: (bridge: OrvikBridge) => Desktop, preview: () => Preview): Desktop | Preview {
  const bridge = getBridge();
  return bridge ? call(bridge) : preview();
}

/** The preview's answer for an operation only the desktop program can do. */
export function desktopOnly(message: string): () => never {
  return () => {
    throw new Error(message);
  };
}

/**
 * The text to show for a failure. The core rejects with plain strings; failures inside the
 * page are Error objects. Either way callers put the result into an `{error}` placeholder.
 */
export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return String(error);
}

/**
 * A failure the core answered: its text as the core words it (what agents and logs see), and,
 * where the core has one, a stable code with the variable part of the text, from which the
 * page words the failure in its own language.
 */
export class CoreError extends Error {
  readonly code: string;
  readonly detail: string;
  constructor(message: string, code = "", detail = "") {
    super(message);
    this.name = "CoreError";
    this.code = code;
    this.detail = detail;
  }
}

/** Turns any rejection into an Error carrying the text the user should see. */
export function asError(error: unknown): Error {
  if (error instanceof Error) return error;
  if (error && typeof error === "object" && "code" in error) {
    const { code, detail } = error as { code: unknown; detail: unknown };
    return new CoreError(errorMessage(error), typeof code === "string" ? code : "", typeof detail === "string" ? detail : "");
  }
  return new Error(errorMessage(error));
}

/** The core's code of a failure; "" for one without (or not from the core). */
export function errorCode(error: unknown): string {
  return error instanceof CoreError ? error.code : "";
}

function send(bridge: OrvikBridge, kind: "invoke" | "shell", name: string, args?: object): Promise<unknown> {
  if (bridge.request) return bridge.request(kind, name, args);
  return kind === "invoke" ? bridge.invoke(name, args) : bridge.shell(name, args);
}

/** Calls a core command; callers get the bridge from viaBridge. */
export async function invokeCommand<T>(bridge: OrvikBridge, command: string, args?: object): Promise<T> {
  try {
    return (await send(bridge, "invoke", command, args)) as T;
  } catch (error) {
    throw asError(error);
  }
}

export async function callService<T>(bridge: OrvikBridge, service: string, args?: object): Promise<T> {
  try {
    return (await send(bridge, "shell", service, args)) as T;
  } catch (error) {
    throw asError(error);
  }
}
