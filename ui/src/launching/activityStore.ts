// How the window's projects are used (see model/activity), loaded from the core and noted after
// every launch, opening and run. The core keeps it in a state file of its own; the palette's
// recent list and the board's sort orders read it here.
import { createStore } from "@/lib/store";
import { NO_ACTIVITY, readActivity, type Activity } from "@/model/activity";
import { carryOverRecent, loadActivity, recordUse, type UseKind } from "@/shell/activity";

const store = createStore<Activity>(NO_ACTIVITY);
const publish = store.set;
export const activitySnapshot = store.get;
export const useActivity = store.use;

/** Reads the activity again (pruned by the core of projects that are gone). */
export async function reloadActivity(): Promise<void> {
  const answer = await loadActivity();
  if (answer !== undefined) publish(readActivity(answer));
}

/** Notes one use of a project; nothing the user did fails if this does. */
export async function noteUse(projectId: string, kind: UseKind): Promise<void> {
  await recordUse(projectId, kind);
  await reloadActivity();
}

// The palette kept its own list of recent launches in the page's storage before the activity
// file existed; it is handed over once, then dropped.
const OLD_RECENT_KEY = "orvik:recent-launches";

/** Loads the activity for a new window, carrying over the page's old recent list. */
export async function startActivity(storage: Pick<Storage, "getItem" | "removeItem"> | undefined = safeStorage()): Promise<void> {
  const stored = storage?.getItem(OLD_RECENT_KEY) ?? null;
  if (stored !== null) {
    let ids: string[] = [];
    try {
      const parsed: unknown = JSON.parse(stored);
      if (Array.isArray(parsed)) ids = parsed.filter((id): id is string => typeof id === "string" && id !== "");
    } catch {
      // An unreadable list has nothing to carry over.
    }
    const carried = await carryOverRecent(ids);
    if (carried) storage?.removeItem(OLD_RECENT_KEY);
  }
  await reloadActivity();
}

function safeStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function resetActivity() {
  publish(NO_ACTIVITY);
}
