// The projects launched last, most recent first, kept in the page's local storage: a habit of
// this window, not part of the configuration that agents and backups see.

export const RECENT_LAUNCHES_KEY = "orvik:recent-launches";
export const RECENT_LAUNCHES_LIMIT = 20;

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

function defaultStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    // Storage can be switched off for the page; the palette then simply has no history.
    return undefined;
  }
}

/** The stored ids, most recent first; anything unreadable counts as no history. */
export function readRecentLaunches(storage: Storage | undefined = defaultStorage()): string[] {
  let text: string | null;
  try {
    text = storage?.getItem(RECENT_LAUNCHES_KEY) ?? null;
  } catch {
    return [];
  }
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const ids: string[] = [];
  for (const entry of parsed) {
    if (typeof entry === "string" && entry !== "" && !ids.includes(entry)) ids.push(entry);
    if (ids.length === RECENT_LAUNCHES_LIMIT) break;
  }
  return ids;
}

/**
 * Notes that the project with `projectId` was just launched: it moves to the front, and the
 * list keeps the newest entries up to the limit. A storage that refuses the write (full, or
 * switched off) leaves the history as it was.
 */
export function recordRecentLaunch(projectId: string, storage: Storage | undefined = defaultStorage()): void {
  if (!storage || projectId === "") return;
  const next = [projectId, ...readRecentLaunches(storage).filter((id) => id !== projectId)].slice(0, RECENT_LAUNCHES_LIMIT);
  try {
    storage.setItem(RECENT_LAUNCHES_KEY, JSON.stringify(next));
  } catch {
    // Nothing to do: the launch itself has happened.
  }
}
