import type { Project, ProjectCategory } from "./types";

/** Sidebar selection: every project, the projects without a category, or one category's id. */
export type Selection = string;
export const ALL_PROJECTS = "all";
export const UNCATEGORIZED = "__uncategorized__";

export function findCategory(categories: readonly ProjectCategory[], id: string): ProjectCategory | undefined {
  return categories.find((category) => category.id === id);
}

/** The category new projects (such as dropped folders) go into for a selection, if any. */
export function selectedCategoryId(selection: Selection, categories: readonly ProjectCategory[]): string | undefined {
  if (selection === ALL_PROJECTS || selection === UNCATEGORIZED) return undefined;
  return findCategory(categories, selection) ? selection : undefined;
}

/** What the main panel is titled after: a fixed entry, a category, or a category that is gone. */
export type SelectionSubject =
  | { kind: "all" }
  | { kind: "uncategorized" }
  | { kind: "category"; category: ProjectCategory }
  | { kind: "missing" };

export function selectionSubject(selection: Selection, categories: readonly ProjectCategory[]): SelectionSubject {
  if (selection === ALL_PROJECTS) return { kind: "all" };
  if (selection === UNCATEGORIZED) return { kind: "uncategorized" };
  const category = findCategory(categories, selection);
  return category ? { kind: "category", category } : { kind: "missing" };
}

function passesCategory(project: Project, selection: Selection): boolean {
  if (selection === ALL_PROJECTS) return true;
  if (selection === UNCATEGORIZED) return !project.categoryId;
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

/**
 * The projects shown for a selection and search text, in stored order. Blanks around the
 * search decide only whether there is a search at all; the text itself is matched as typed.
 */
export function visibleProjects(projects: readonly Project[], selection: Selection, search = ""): Project[] {
  const needle = search.trim() === "" ? "" : search.toLowerCase();
  return projects.filter(
    (project) =>
      passesCategory(project, selection) && (needle === "" || searchTextsOf(project).some((text) => text.includes(needle))),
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
