// Git state of a project folder as the core reports it, and the search for repositories.

export type TreeChanges = "clean" | "changed" | "unknown";

/** The state of the working tree a project folder lies in. */
export interface GitState {
  /** The branch, or the abbreviated commit of a detached head. */
  branch: string;
  detached: boolean;
  changes: TreeChanges;
  /** The upstream's short name ("origin/main"); null without one. */
  upstream: string | null;
  ahead: number;
  behind: number;
  /** When the checked-out commit was made (ms since the epoch); absent before the first commit. */
  lastCommit?: number;
}

/** One repository found by a search, as the folder filter names folders. */
export interface FoundRepository {
  path: string;
  name: string;
  /** The launch command the folder plainly shows (a start script, npm or make), if any. */
  command?: string;
}

export interface RepoScanProgress {
  scanId: string;
  /** Estimated share of the tree searched, 0…1. */
  progress: number;
  folders: number;
  found: number;
}

export interface RepoScanResult {
  cancelled: boolean;
  folders: number;
  repositories: FoundRepository[];
}

const CHANGES: ReadonlySet<string> = new Set(["clean", "changed", "unknown"]);

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/**
 * The core's answer to a git_status request, by path. Entries that are not well formed are left
 * out, as if the path were no repository.
 */
export function readGitStates(answer: unknown): Map<string, GitState> {
  const states = new Map<string, GitState>();
  if (!Array.isArray(answer)) return states;
  for (const entry of answer) {
    if (!entry || typeof entry !== "object") continue;
    const { path, branch, detached, changes, upstream, ahead, behind, lastCommit } = entry as Record<string, unknown>;
    if (typeof path !== "string" || typeof branch !== "string" || typeof changes !== "string" || !CHANGES.has(changes)) continue;
    const hasUpstream = typeof upstream === "string" && upstream !== "";
    states.set(path, {
      branch,
      detached: detached === true,
      changes: changes as TreeChanges,
      upstream: hasUpstream ? upstream : null,
      ahead: hasUpstream ? count(ahead) : 0,
      behind: hasUpstream ? count(behind) : 0,
      ...(typeof lastCommit === "number" && lastCommit > 0 ? { lastCommit } : {}),
    });
  }
  return states;
}

export function sameGitState(a: GitState | null | undefined, b: GitState | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.branch === b.branch &&
    a.detached === b.detached &&
    a.changes === b.changes &&
    a.upstream === b.upstream &&
    a.ahead === b.ahead &&
    a.behind === b.behind &&
    a.lastCommit === b.lastCommit
  );
}

/** The progress event of a repository search, or null when it is not one. */
export function readScanProgress(payload: unknown): RepoScanProgress | null {
  if (!payload || typeof payload !== "object") return null;
  const { scanId, progress, folders, found } = payload as Record<string, unknown>;
  if (typeof scanId !== "string") return null;
  const share = typeof progress === "number" && Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
  return { scanId, progress: share, folders: count(folders), found: count(found) };
}

/** The core's answer to a scan: malformed entries dropped. */
export function readScanResult(answer: unknown): RepoScanResult {
  const result: RepoScanResult = { cancelled: false, folders: 0, repositories: [] };
  if (!answer || typeof answer !== "object") return result;
  const { cancelled, folders, repositories } = answer as Record<string, unknown>;
  result.cancelled = cancelled === true;
  result.folders = count(folders);
  if (Array.isArray(repositories)) {
    for (const entry of repositories) {
      if (!entry || typeof entry !== "object") continue;
      const { path, name, command } = entry as Record<string, unknown>;
      if (typeof path !== "string" || path === "" || typeof name !== "string") continue;
      result.repositories.push(typeof command === "string" && command.trim() !== "" ? { path, name, command } : { path, name });
    }
  }
  return result;
}
