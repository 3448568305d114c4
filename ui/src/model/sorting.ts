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
  /** The catalogue's titles ranked by `nameRanks` in `language`; without them names are collated. */
  names?: ReadonlyMap<string, number>;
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

// Collating is most of what sorting by name costs (some 20 ms for 5,000 titles), and a board in
// that order sorts again on every search keystroke. So the catalogue's titles are collated once
// per catalogue and language, and each sort compares their places.
const ranked = new WeakMap<readonly Project[], Map<string, ReadonlyMap<string, number>>>();

/**
 * Each trimmed title of `projects` with its place in `language`'s collation; titles the
 * collation reads as the same (by case, say) share a place, so their stored order decides.
 */
export function nameRanks(projects: readonly Project[], language: string): ReadonlyMap<string, number> {
  let byLanguage = ranked.get(projects);
  if (!byLanguage) {
    byLanguage = new Map();
    ranked.set(projects, byLanguage);
  }
  const known = byLanguage.get(language);
  if (known) return known;
  const names = collator(language);
  const titles = [...new Set(projects.map((project) => project.title.trim()))].sort(names.compare);
  const ranks = new Map<string, number>();
  let place = 0;
  titles.forEach((title, index) => {
    if (index > 0 && names.compare(titles[index - 1]!, title) !== 0) place += 1;
    ranks.set(title, place);
  });
  byLanguage.set(language, ranks);
  return ranks;
}

/** `projects` in `order`, pinned ones first (in the order they were pinned, else stored order). */
export function sortProjects(projects: readonly Project[], order: SortOrder, context: SortContext, pinOrder?: ReadonlyMap<string, number>): Project[] {
  // Each project's key is taken once, not in every comparison: at thousands of projects a sort
  // makes some sixty thousand comparisons.
  const pinned: Entry[] = [];
  const others: Entry[] = [];
  const names = order === "name" && context.names && projects.every((project) => context.names!.has(project.title.trim())) ? context.names : undefined;
  const key = names ? (project: Project) => names.get(project.title.trim())! : keyOf(order, context);
  projects.forEach((project, index) => {
    if (project.pinned === true) pinned.push({ project, index, key: pinOrder?.get(project.id) ?? Number.MAX_SAFE_INTEGER });
    else others.push({ project, index, key: key(project) });
  });
  pinned.sort((a, b) => (a.key as number) - (b.key as number) || a.index - b.index);
  // The manual order is the stored order: nothing to sort.
  if (order !== "manual") others.sort(names ? (a, b) => (a.key as number) - (b.key as number) || a.index - b.index : comparer(order, context.language));
  return [...pinned, ...others].map((entry) => entry.project);
}

interface Entry {
  project: Project;
  /** Where the project stands in the stored order: ties keep it. */
  index: number;
  key: number | string;
}

function keyOf(order: SortOrder, { activity, lastCommit }: SortContext): (project: Project) => number | string {
  switch (order) {
    case "manual":
      return () => 0;
    case "recent":
      return (project) => lastUsed(activity, project.id);
    case "used":
      return (project) => useCount(activity, project.id);
    case "name":
      return (project) => project.title.trim();
    case "commit":
      // Projects without a known commit go last.
      return (project) => lastCommit?.(project) ?? -1;
  }
}

function comparer(order: SortOrder, language: string): (a: Entry, b: Entry) => number {
  if (order === "name") {
    const names = collator(language);
    return (a, b) => names.compare(a.key as string, b.key as string) || a.index - b.index;
  }
  // Every other order puts the larger number (later, more often) first.
  return (a, b) => (b.key as number) - (a.key as number) || a.index - b.index;
}
