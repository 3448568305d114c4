import type { Project, ProjectCategory } from "./types";

/** Sidebar selection: every project, the projects without a category, or one category's id. */
export type Selection = string;
export const ALL_PROJECTS = "all";
export const UNCATEGORIZED = "__uncategorized__";
/** The projects whose folder could not be found. */
export const MISSING_FOLDERS = "__missing__";
/** The projects with a run going in the run panel. */
export const RUNNING_PROJECTS = "__running__";

export function findCategory(categories: readonly ProjectCategory[], id: string): ProjectCategory | undefined {
  return categories.find((category) => category.id === id);
}

/** The category new projects (such as dropped folders) go into for a selection, if any. */
export function selectedCategoryId(selection: Selection, categories: readonly ProjectCategory[]): string | undefined {
  if (selection === ALL_PROJECTS || selection === UNCATEGORIZED || selection === MISSING_FOLDERS || selection === RUNNING_PROJECTS) return undefined;
  return findCategory(categories, selection) ? selection : undefined;
}

/** What the main panel is titled after: a fixed entry, a category, or a category that is gone. */
export type SelectionSubject =
  | { kind: "all" }
  | { kind: "uncategorized" }
  | { kind: "missingFolders" }
  | { kind: "running" }
  | { kind: "category"; category: ProjectCategory }
  | { kind: "missing" };

export function selectionSubject(selection: Selection, categories: readonly ProjectCategory[]): SelectionSubject {
  if (selection === ALL_PROJECTS) return { kind: "all" };
  if (selection === UNCATEGORIZED) return { kind: "uncategorized" };
  if (selection === MISSING_FOLDERS) return { kind: "missingFolders" };
  if (selection === RUNNING_PROJECTS) return { kind: "running" };
  const category = findCategory(categories, selection);
  return category ? { kind: "category", category } : { kind: "missing" };
}

function passesCategory(project: Project, selection: Selection, missing: ReadonlySet<string>, running: ReadonlySet<string>): boolean {
  if (selection === ALL_PROJECTS) return true;
  if (selection === UNCATEGORIZED) return !project.categoryId;
  if (selection === MISSING_FOLDERS) return missing.has(project.path);
  if (selection === RUNNING_PROJECTS) return running.has(project.id);
  return project.categoryId === selection;
}

// The lower-cased title, description and path of each project, computed once per record.
// Records are replaced, never changed in place, so a record's text never goes stale.
const searchTexts = new WeakMap<Project, readonly string[]>();

function searchTextsOf(project: Project): readonly string[] {
  let texts = searchTexts.get(project);
  if (!texts) {
    texts = [project.title, project.description, project.path].map((field) => (field ?? "").toLowerCase());
    searchTexts.set(project, texts);
  }
  return texts;
}

const NO_PATHS: ReadonlySet<string> = new Set();

/**
 * The projects shown for a selection and search text, in stored order. Blanks around the
 * search decide only whether there is a search at all; the text itself is matched as typed.
 */
export function visibleProjects(
  projects: readonly Project[],
  selection: Selection,
  search = "",
  missing: ReadonlySet<string> = NO_PATHS,
  running: ReadonlySet<string> = NO_PATHS,
): Project[] {
  const needle = search.trim() === "" ? "" : search.toLowerCase();
  return projects.filter(
    (project) =>
      passesCategory(project, selection, missing, running) && (needle === "" || searchTextsOf(project).some((text) => text.includes(needle))),
  );
}

export interface SidebarCounts {
  all: number;
  uncategorized: number;
  byCategory: ReadonlyMap<string, number>;
}

/** Numbers beside the sidebar rows; the search does not change them. */
export function sidebarCounts(projects: readonly Project[]): SidebarCounts {
  const byCategory = new Map<string, number>();
  let uncategorized = 0;
  for (const project of projects) {
    if (project.categoryId) byCategory.set(project.categoryId, (byCategory.get(project.categoryId) ?? 0) + 1);
    else uncategorized += 1;
  }
  return { all: projects.length, uncategorized, byCategory };
}

/**
 * Project folders that the folder check did not find, from the paths asked about and the
 * folders it answered with. Paths not asked about (projects added since) are not missing.
 */
export function missingFolders(asked: readonly string[], found: readonly { path: string }[]): Set<string> {
  const present = new Set(found.map((folder) => folder.path));
  return new Set(asked.filter((path) => !present.has(path)));
}

export function countMissing(projects: readonly Project[], missing: ReadonlySet<string>): number {
  if (missing.size === 0) return 0;
  let count = 0;
  for (const project of projects) if (missing.has(project.path)) count += 1;
  return count;
}
