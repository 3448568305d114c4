import { vi } from "vitest";
import type { AppConfig } from "@/model/types";
import type { OrvikBridge } from "@/shell/bridge";

type Handler = (payload: unknown) => void;

/**
 * An in-memory desktop shell for component tests: a core that keeps one stored record, answers
 * the commands the interface sends, and lets a test emit core events or make commands fail.
 */
export function installFakeDesktop(stored: Partial<AppConfig> | Record<string, unknown> = {}) {
  const state = { stored: stored as unknown };
  const handlers = new Map<string, Set<Handler>>();
  const failures = new Map<string, unknown>();
  const answers = new Map<string, (args: Record<string, unknown> | undefined) => unknown>();

  const invoke = vi.fn(async (command: string, args?: object): Promise<unknown> => {
    if (failures.has(command)) throw failures.get(command);
    const custom = answers.get(command);
    if (custom) return custom(args as Record<string, unknown> | undefined);
    switch (command) {
      case "load_config":
        return structuredClone(state.stored);
      case "save_config":
        state.stored = structuredClone((args as { config: AppConfig }).config);
        return null;
      case "filter_dirs": {
        // Every path asked about is a folder, unless a test answers otherwise.
        const paths = (args as { paths: string[] }).paths;
        return paths.map((path) => ({ path, name: path.split("/").filter(Boolean).pop() ?? path }));
      }
      default:
        return null;
    }
  });
  const shell = vi.fn(async (_service: string, _args?: object): Promise<unknown> => null);
  const listen = vi.fn((event: string, handler: Handler) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event)!.add(handler);
    return () => handlers.get(event)!.delete(handler);
  });

  const bridge: OrvikBridge = { invoke, shell, listen };
  window.__ORVIK__ = bridge;

  return {
    invoke,
    shell,
    listen,
    get stored() {
      return state.stored as AppConfig;
    },
    set stored(value: AppConfig) {
      state.stored = value;
    },
    /** Makes a command reject with `error` until `succeed` is called. */
    fail(command: string, error: unknown) {
      failures.set(command, error);
    },
    succeed(command: string) {
      failures.delete(command);
    },
    answer(command: string, reply: (args: Record<string, unknown> | undefined) => unknown) {
      answers.set(command, reply);
    },
    emit(event: string, payload: unknown) {
      for (const handler of handlers.get(event) ?? []) handler(payload);
    },
    listenerCount(event: string) {
      return handlers.get(event)?.size ?? 0;
    },
    calls(command: string) {
      return invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args as Record<string, unknown> | undefined);
    },
  };
}

export type FakeDesktop = ReturnType<typeof installFakeDesktop>;
