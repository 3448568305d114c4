// The orders the board can show its projects in. Pinned projects always come first; ties keep
// the stored order, so a sort never shuffles cards that compare equal.
import { lastUsed, useCount, type Activity } from "./activity";
import type { Project } from "./types";

export const SORT_ORDERS = ["manual", "recent", "name", "used", "commit"] as const;
export type SortOrder = (typeof SORT_ORDERS)[number];

export function isSortOrder(value: unknown): value is SortOrder {
  return typeof value === "string" && (SORT_ORDERS as readonly string[]).includes(value);
}

export interface SortContext {
  activity: Activity;
  /** The interface language: names sort as its collation reads them (Chinese by pinyin). */
  language: string;
  /** When the project's current branch last got a commit (ms), when known. */
  lastCommit?(project: Project): number | undefined;
}

const collators = new Map<string, Intl.Collator>();
function collator(language: string): Intl.Collator {
  let found = collators.get(language);
  if (!found) {
    found = new Intl.Collator(language, { numeric: true, sensitivity: "base" });
    collators.set(language, found);
  }
  return found;
}

/** `projects` in `order`, pinned ones first (in the order they were pinned, else stored order). */
export function sortProjects(projects: readonly Project[], order: SortOrder, context: SortContext, pinOrder?: ReadonlyMap<string, number>): Project[] {
  const indexed = projects.map((project, index) => ({ project, index }));
  const compare = comparer(order, context);
  const pinRank = (project: Project) => pinOrder?.get(project.id) ?? Number.MAX_SAFE_INTEGER;
  indexed.sort((a, b) => {
    const pinned = Number(b.project.pinned === true) - Number(a.project.pinned === true);
    if (pinned !== 0) return pinned;
    if (a.project.pinned && b.project.pinned) {
      const byPin = pinRank(a.project) - pinRank(b.project);
      if (byPin !== 0) return byPin;
      return a.index - b.index;
    }
    return compare(a.project, b.project) || a.index - b.index;
  });
  return indexed.map((entry) => entry.project);
}

function comparer(order: SortOrder, { activity, language, lastCommit }: SortContext): (a: Project, b: Project) => number {
  switch (order) {
    case "manual":
      return () => 0;
    case "recent":
      return (a, b) => lastUsed(activity, b.id) - lastUsed(activity, a.id);
    case "used":
      return (a, b) => useCount(activity, b.id) - useCount(activity, a.id);
    case "name": {
      const names = collator(language);
      return (a, b) => names.compare(a.title.trim(), b.title.trim());
    }
    case "commit":
      // Projects without a known commit go last.
      return (a, b) => (lastCommit?.(b) ?? -1) - (lastCommit?.(a) ?? -1);
  }
}
