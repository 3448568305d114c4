// How each project is used, as the core keeps it in its own state file: when it was last
// launched, opened in an editor or run in the run panel, and how often. Pure reading and
// querying.

export interface ProjectActivity {
  /** Milliseconds since the epoch; 0 for never. */
  lastLaunched: number;
  lastOpened: number;
  lastRun: number;
  launches: number;
  opens: number;
  runs: number;
  /** When it was last pinned to the top; 0 for never. */
  pinnedAt: number;
}

export type Activity = ReadonlyMap<string, ProjectActivity>;

export const NO_ACTIVITY: Activity = new Map();

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0);

/** The core's {projects: {id: {...}}}; anything malformed counts as no use. */
export function readActivity(answer: unknown): Activity {
  const out = new Map<string, ProjectActivity>();
  if (!answer || typeof answer !== "object") return out;
  const projects = (answer as { projects?: unknown }).projects;
  if (!projects || typeof projects !== "object" || Array.isArray(projects)) return out;
  for (const [id, entry] of Object.entries(projects as Record<string, unknown>)) {
    if (!entry || typeof entry !== "object") continue;
    const fields = entry as Record<string, unknown>;
    out.set(id, {
      lastLaunched: count(fields.lastLaunched),
      lastOpened: count(fields.lastOpened),
      lastRun: count(fields.lastRun),
      launches: count(fields.launches),
      opens: count(fields.opens),
      runs: count(fields.runs),
      pinnedAt: count(fields.pinnedAt),
    });
  }
  return out;
}

/** When the project was last used in any way; 0 for never. */
export function lastUsed(activity: Activity, projectId: string): number {
  const entry = activity.get(projectId);
  return entry ? Math.max(entry.lastLaunched, entry.lastOpened, entry.lastRun) : 0;
}

/** How often the project was used in any way. */
export function useCount(activity: Activity, projectId: string): number {
  const entry = activity.get(projectId);
  return entry ? entry.launches + entry.opens + entry.runs : 0;
}

/**
 * The ids launched last, in a terminal or in the run panel (the core notes the latter as a
 * run), most recent first, at most `limit`.
 */
export function recentLaunches(activity: Activity, limit = 20): string[] {
  const launched = (entry: ProjectActivity) => Math.max(entry.lastLaunched, entry.lastRun);
  return [...activity]
    .filter(([, entry]) => launched(entry) > 0)
    .sort((a, b) => launched(b[1]) - launched(a[1]))
    .slice(0, limit)
    .map(([id]) => id);
}

/** Pinned projects' places: the earlier pinned, the lower; projects never pinned here are absent. */
export function pinOrder(activity: Activity): ReadonlyMap<string, number> {
  return new Map([...activity].filter(([, entry]) => entry.pinnedAt > 0).map(([id, entry]) => [id, entry.pinnedAt]));
}
