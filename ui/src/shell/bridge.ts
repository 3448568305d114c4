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

/** Turns any rejection into an Error carrying the text the user should see. */
export function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(errorMessage(error));
}

/** Calls a core command; callers get the bridge from viaBridge. */
export async function invokeCommand<T>(bridge: OrvikBridge, command: string, args?: object): Promise<T> {
  try {
    return (await bridge.invoke(command, args)) as T;
  } catch (error) {
    throw asError(error);
  }
}

export async function callService<T>(bridge: OrvikBridge, service: string, args?: object): Promise<T> {
  try {
    return (await bridge.shell(service, args)) as T;
  } catch (error) {
    throw asError(error);
  }
}
