// The core's verbs and events about runs. Outside the desktop program nothing runs: the
// wrappers answer with nothing or say why.
import { readRun, readRunOutput, readRuns, type Run, type RunOutput } from "@/model/runs";
import { callService, desktopOnly, invokeCommand, viaBridge } from "./bridge";

export const RUN_CHANGED_EVENT = "orvik://run-changed";
export const RUN_OUTPUT_EVENT = "orvik://run-output";

const PREVIEW_TEXT = "运行面板需要在桌面应用中使用";

export interface TerminalSize {
  columns: number;
  rows: number;
}

function runOrThrow(value: unknown): Run {
  const run = readRun(value);
  if (!run) throw new Error("the core answered no run");
  return run;
}

export async function startRun(projectId: string, presetId?: string, size?: TerminalSize): Promise<Run> {
  const args = { projectId, ...(presetId !== undefined ? { presetId } : {}), ...(size ?? {}) };
  return viaBridge(async (bridge) => runOrThrow(await invokeCommand<unknown>(bridge, "run_start", args)), desktopOnly(PREVIEW_TEXT));
}

export async function stopRun(runId: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "run_stop", { runId }), () => undefined);
}

export async function restartRun(runId: string): Promise<Run> {
  return viaBridge(async (bridge) => runOrThrow(await invokeCommand<unknown>(bridge, "run_restart", { runId })), desktopOnly(PREVIEW_TEXT));
}

export async function sendRunInput(runId: string, data: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "run_input", { runId, data }), () => undefined);
}

export async function resizeRun(runId: string, size: TerminalSize): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "run_resize", { runId, ...size }), () => undefined);
}

/**
 * At most `maxBytes` of a run's output from `since` on; with `lastLines`, starting no earlier
 * than the last that many lines (the answer's `from` says where it starts).
 */
export async function readRunOutputFrom(runId: string, since: number, maxBytes: number, lastLines?: number): Promise<RunOutput> {
  const args = { runId, since, maxBytes, ...(lastLines !== undefined ? { lastLines } : {}) };
  return viaBridge(
    async (bridge) => readRunOutput(await invokeCommand<unknown>(bridge, "run_read", args)),
    () => ({ text: "", from: since, next: since, total: since, dropped: false }),
  );
}

export async function listRuns(): Promise<Run[]> {
  return viaBridge(async (bridge) => readRuns(await invokeCommand<unknown>(bridge, "run_list")), () => []);
}

export async function forgetRun(runId: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "run_forget", { runId }), () => undefined);
}

/** {run, forgotten} of a run-changed event; undefined for anything else. */
export function runChange(payload: unknown): { run: Run; forgotten: boolean } | undefined {
  if (!payload || typeof payload !== "object") return undefined;
  const { run, forgotten } = payload as { run?: unknown; forgotten?: unknown };
  const read = readRun(run);
  return read ? { run: read, forgotten: forgotten === true } : undefined;
}

/** The run id of a run-output event. */
export function outputRunId(payload: unknown): string | undefined {
  if (!payload || typeof payload !== "object") return undefined;
  const id = (payload as { runId?: unknown }).runId;
  return typeof id === "string" ? id : undefined;
}

/** Opens the run's log file in the editor of its project (or the default editor). */
export async function openRunLog(runId: string): Promise<void> {
  await viaBridge((bridge) => invokeCommand(bridge, "run_open_log", { runId }), desktopOnly(PREVIEW_TEXT));
}

/** An interactive shell in the project's folder, as a run of its own. */
export async function startShellRun(projectId: string): Promise<Run> {
  return viaBridge(async (bridge) => runOrThrow(await invokeCommand<unknown>(bridge, "run_shell", { projectId })), desktopOnly(PREVIEW_TEXT));
}

/** The window was asked to close while runs are alive. */
export const QUIT_REQUESTED_EVENT = "orvik://quit-requested";

/** How many runs a quit request says are alive. */
export function runningCount(payload: unknown): number {
  const running = payload && typeof payload === "object" ? (payload as { running?: unknown }).running : undefined;
  return typeof running === "number" && running > 0 ? running : 1;
}

/** The user's answer: stop the runs and quit, or stay. */
export async function answerQuit(stopRuns: boolean): Promise<void> {
  await viaBridge((bridge) => callService(bridge, "app.answerQuit", { stopRuns }), () => undefined);
}
