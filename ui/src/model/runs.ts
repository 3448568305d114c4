// Runs as the core reports them: a launch preset started inside Orvik, with its state. Pure
// reading and querying; nothing here talks to the core.

export type RunState = "running" | "exited" | "killed" | "failed";

export interface Run {
  id: string;
  projectId: string;
  presetId: string;
  presetName: string;
  command: string;
  folder: string;
  startedBy: "window" | "agent";
  /** Milliseconds since the epoch. */
  startedAt: number;
  endedAt: number | null;
  state: RunState;
  exitCode: number | null;
  signal: number | null;
  signalName: string | null;
  error: string | null;
  errorCode: string | null;
  /** The variable part of `error`, for wording it in the interface language. */
  errorDetail: string | null;
  stopping: boolean;
  logPath: string | null;
  outputBytes: number;
  /** Grows with every change the core tells of; news that arrives late has a lower one. */
  revision: number;
}

/** A piece of a run's output, as text, from a byte offset of its whole output. */
export interface RunOutput {
  text: string;
  from: number;
  next: number;
  total: number;
  dropped: boolean;
}

const STATES: ReadonlySet<string> = new Set(["running", "exited", "killed", "failed"]);

const text = (value: unknown) => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const countOrNull = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** One run from the core's answer; undefined for anything that is not one. */
export function readRun(value: unknown): Run | undefined {
  if (!value || typeof value !== "object") return undefined;
  const entry = value as Record<string, unknown>;
  if (typeof entry.id !== "string" || entry.id === "" || typeof entry.projectId !== "string") return undefined;
  const state = typeof entry.state === "string" && STATES.has(entry.state) ? (entry.state as RunState) : "failed";
  return {
    id: entry.id,
    projectId: entry.projectId,
    presetId: text(entry.presetId),
    presetName: text(entry.presetName),
    command: text(entry.command),
    folder: text(entry.folder),
    startedBy: entry.startedBy === "agent" ? "agent" : "window",
    startedAt: count(entry.startedAt),
    endedAt: countOrNull(entry.endedAt),
    state,
    exitCode: countOrNull(entry.exitCode),
    signal: countOrNull(entry.signal),
    signalName: textOrNull(entry.signalName),
    error: textOrNull(entry.error),
    errorCode: textOrNull(entry.errorCode),
    errorDetail: textOrNull(entry.errorDetail),
    stopping: entry.stopping === true,
    logPath: textOrNull(entry.logPath),
    outputBytes: count(entry.outputBytes),
    revision: count(entry.revision),
  };
}

export function readRuns(value: unknown): Run[] {
  if (!Array.isArray(value)) return [];
  return value.map(readRun).filter((run): run is Run => run !== undefined);
}

export function readRunOutput(value: unknown): RunOutput {
  const entry = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return { text: text(entry.text), from: count(entry.from), next: count(entry.next), total: count(entry.total), dropped: entry.dropped === true };
}

export const isRunning = (run: Run) => run.state === "running";

/** Ended badly: failed to start, killed by a signal it did not ask for, or a non-zero exit. */
export function endedBadly(run: Run): boolean {
  if (run.state === "failed") return true;
  if (run.state === "exited") return run.exitCode !== 0;
  // Stopped on request is not a failure; any other signal is.
  return run.state === "killed" && !run.stopping && !stoppedByRequest(run);
}

// A run stopped from Orvik ends by SIGTERM (or SIGKILL after the grace) or by Ctrl+C.
function stoppedByRequest(run: Run): boolean {
  return run.signalName === "SIGTERM" || run.signalName === "SIGKILL" || run.signalName === "SIGINT" || run.signalName === "SIGHUP";
}

/** The project's run that is going now, if any (the newest). */
export function liveRun(runs: readonly Run[], projectId: string): Run | undefined {
  for (let index = runs.length - 1; index >= 0; index -= 1) {
    const run = runs[index]!;
    if (run.projectId === projectId && isRunning(run)) return run;
  }
  return undefined;
}

/** The run of one preset of a project that is going now, if any. */
export function liveRunOfPreset(runs: readonly Run[], projectId: string, presetId: string): Run | undefined {
  return runs.find((run) => run.projectId === projectId && run.presetId === presetId && isRunning(run));
}

/** Whole seconds as "1:05" or "2:03:04". */
export function formatDuration(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
