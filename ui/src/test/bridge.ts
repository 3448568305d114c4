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
  // The core's activity file, in memory: uses noted by kind, with a clock that only goes on.
  const activity = new Map<string, Record<string, number>>();
  let clock = 1_000;
  const noteUse = (projectId: string, kind: string) => {
    const entry = activity.get(projectId) ?? {};
    const [time, counter] =
      kind === "launch" ? ["lastLaunched", "launches"] : kind === "open" ? ["lastOpened", "opens"] : kind === "run" ? ["lastRun", "runs"] : ["pinnedAt", ""];
    entry[time!] = (clock += 1);
    if (counter) entry[counter] = (entry[counter] ?? 0) + 1;
    activity.set(projectId, entry);
  };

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
      case "activity_load":
        return { projects: Object.fromEntries(activity) };
      case "activity_record": {
        const { projectId, kind } = args as { projectId: string; kind: string };
        noteUse(projectId, kind);
        return null;
      }
      case "activity_carry_over":
        for (const id of [...(args as { ids: string[] }).ids].reverse()) if (!activity.get(id)?.lastLaunched) noteUse(id, "launch");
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
    /** Notes a use in the fake core's activity, as if it happened before the test. */
    noteUse,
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
