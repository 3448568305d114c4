import type { Project, ProjectCategory } from "@/config/types";
import { categoryLabel, lookup, titleWithCount, type Language } from "@/i18n/translate";

/** Sidebar selection: every project, the projects without a category, or one category's id. */
export type Selection = string;
export const ALL_PROJECTS = "all";
export const UNCATEGORIZED = "__uncategorized__";

/** The category new projects (such as dropped folders) go into for a selection, if any. */
export function selectedCategoryId(selection: Selection, categories: readonly ProjectCategory[]): string | undefined {
  if (selection === ALL_PROJECTS || selection === UNCATEGORIZED) return undefined;
  return categories.some((category) => category.id === selection) ? selection : undefined;
}

function passesCategory(project: Project, selection: Selection): boolean {
  if (selection === ALL_PROJECTS) return true;
  if (selection === UNCATEGORIZED) return !project.categoryId;
  return project.categoryId === selection;
}

function passesSearch(project: Project, search: string): boolean {
  if (search.trim() === "") return true;
  const needle = search.toLowerCase();
  return [project.title, project.description, project.path].some((field) => (field ?? "").toLowerCase().includes(needle));
}

/** The projects shown for a selection and search text, in stored order. */
export function visibleProjects(projects: readonly Project[], selection: Selection, search = ""): Project[] {
  return projects.filter((project) => passesCategory(project, selection) && passesSearch(project, search));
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

/** The main panel's title: the selection's label, with the number of visible projects if any. */
export function selectionTitle(
  language: Language,
  selection: Selection,
  categories: readonly ProjectCategory[],
  visibleCount: number,
): string {
  let title: string;
  if (selection === ALL_PROJECTS) title = lookup(language, "allProjects");
  else if (selection === UNCATEGORIZED) title = lookup(language, "uncategorized");
  else {
    const category = categories.find((entry) => entry.id === selection);
    title = category ? categoryLabel(language, category) : lookup(language, "projects");
  }
  return visibleCount > 0 ? titleWithCount(language, title, visibleCount) : title;
}
