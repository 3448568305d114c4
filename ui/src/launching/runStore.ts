// What the window knows of runs, shared by the board (dots, Stop), the palette (running
// projects first) and the run panel: the list the core reports, which runs ended badly without
// being looked at, and the panel's own state. One store for the window, fed by the core's events.
import { createStore } from "@/lib/store";
import { endedBadly, isRunning, type Run } from "@/model/runs";
import { listen, logError } from "@/shell/services";
import { listRuns, RUN_CHANGED_EVENT, runChange } from "@/shell/runs";

export interface RunsSnapshot {
  /** Oldest first, as the core lists them. */
  runs: readonly Run[];
  /** Runs that ended badly and whose tab has not been shown since. */
  unseen: ReadonlySet<string>;
  panelOpen: boolean;
  /** The tab shown in the panel. */
  activeRunId: string | null;
  /** Runs whose restart has been asked for and not yet answered. */
  restarting: ReadonlySet<string>;
}

const EMPTY: RunsSnapshot = { runs: [], unseen: new Set(), panelOpen: false, activeRunId: null, restarting: new Set() };

const store = createStore<RunsSnapshot>(EMPTY);
const publish = store.set;
export const runsSnapshot = store.get;
export const useRuns = store.use;

// A tab that is on screen has been looked at.
function seenNow(next: RunsSnapshot): RunsSnapshot {
  if (!next.panelOpen || next.activeRunId === null || !next.unseen.has(next.activeRunId)) return next;
  const unseen = new Set(next.unseen);
  unseen.delete(next.activeRunId);
  return { ...next, unseen };
}

/** Takes in a run as the core reports it now (new, changed, or gone). */
export function applyRun(run: Run, forgotten = false) {
  const current = runsSnapshot();
  const index = current.runs.findIndex((entry) => entry.id === run.id);
  const previous = index >= 0 ? current.runs[index] : undefined;
  // The answer to a start and the news of the run's end come by different roads: whichever
  // arrives last, the newer one stays.
  if (!forgotten && previous && previous.revision > run.revision) return;
  let runs: Run[];
  if (forgotten) runs = current.runs.filter((entry) => entry.id !== run.id);
  else if (index >= 0) runs = current.runs.map((entry) => (entry.id === run.id ? run : entry));
  else runs = [...current.runs, run];
  const unseen = new Set(current.unseen);
  if (forgotten) unseen.delete(run.id);
  // A run that ends after it was asked to stop did what was asked, whatever code it gives
  // (a server that exits with 1 or 143 on SIGTERM has not failed).
  else if ((previous === undefined || (isRunning(previous) && !previous.stopping)) && !isRunning(run) && endedBadly(run)) unseen.add(run.id);
  let activeRunId = current.activeRunId;
  if (forgotten && activeRunId === run.id) activeRunId = neighbour(current.runs, run.id);
  // An open panel with no tab chosen shows the newest run; a run added now keeps the tab that
  // was on screen, so what the user reads and types into does not change under them.
  if (!forgotten && current.panelOpen && activeRunId === null) activeRunId = current.runs[current.runs.length - 1]?.id ?? run.id;
  publish(seenNow({ ...current, runs, unseen, activeRunId }));
}

// The tab beside a closed one: the next, else the previous.
function neighbour(runs: readonly Run[], id: string): string | null {
  const index = runs.findIndex((entry) => entry.id === id);
  return runs[index + 1]?.id ?? runs[index - 1]?.id ?? null;
}

/** Marks the run's restart as asked for (`on`) or answered. */
export function setRestarting(runId: string, on: boolean) {
  const current = runsSnapshot();
  if (current.restarting.has(runId) === on) return;
  const restarting = new Set(current.restarting);
  if (on) restarting.add(runId);
  else restarting.delete(runId);
  publish({ ...current, restarting });
}

export function showRun(runId: string) {
  publish(seenNow({ ...runsSnapshot(), panelOpen: true, activeRunId: runId }));
}

export function setPanelOpen(open: boolean) {
  const activeRunId = runsSnapshot().activeRunId ?? runsSnapshot().runs[runsSnapshot().runs.length - 1]?.id ?? null;
  publish(seenNow({ ...runsSnapshot(), panelOpen: open, activeRunId }));
}

export function togglePanel() {
  setPanelOpen(!runsSnapshot().panelOpen);
}

/**
 * Follows the core's runs for as long as the window lives: the list once, then every change.
 * Returns the function that stops following.
 */
export function followRuns(): () => void {
  // A run forgotten while the list was on its way must not come back with it (its tab could
  // never be closed).
  const forgotten = new Set<string>();
  const stop = listen(RUN_CHANGED_EVENT, (payload) => {
    const change = runChange(payload);
    if (!change) return;
    if (change.forgotten) forgotten.add(change.run.id);
    applyRun(change.run, change.forgotten);
  });
  listRuns().then(
    (runs) => {
      for (const run of runs) if (!forgotten.has(run.id) && !runsSnapshot().runs.some((entry) => entry.id === run.id)) applyRun(run);
    },
    // Without the list the window still follows every change from now on.
    (error: unknown) => void logError(`listing the runs: ${String(error)}`),
  );
  return stop;
}

/** What a project's card shows of its runs. */
export interface ProjectRun {
  /** The run going now (the newest, when several are). */
  live?: Run;
  /** One of its runs ended badly and has not been looked at. */
  unseenFailure: boolean;
}

/** The projects that have something to show, by id; one object per project per change. */
export function projectRuns(current: RunsSnapshot): ReadonlyMap<string, ProjectRun> {
  const out = new Map<string, ProjectRun>();
  for (const run of current.runs) {
    const entry = out.get(run.projectId) ?? { unseenFailure: false };
    if (isRunning(run)) entry.live = run;
    if (current.unseen.has(run.id)) entry.unseenFailure = true;
    out.set(run.projectId, entry);
  }
  return out;
}

/** Back to no runs at all (tests, and a window that starts afresh). */
export function resetRuns() {
  publish(EMPTY);
}
