import type { AppConfig, Project, ProjectCategory } from "./types";

// Whole-record changes of the category list. Every one of them also drops a project's
// `categoryId` that names no category any more, so no project is left in a category the
// sidebar cannot show.

function withoutDanglingCategories(projects: readonly Project[], categories: readonly ProjectCategory[]): Project[] {
  const ids = new Set(categories.map((category) => category.id));
  let changed = false;
  const next = projects.map((project) => {
    if (!project.categoryId || ids.has(project.categoryId)) return project;
    changed = true;
    const { categoryId: _dropped, ...rest } = project;
    return rest;
  });
  return changed ? next : (projects as Project[]);
}

export function withCategories(config: AppConfig, categories: ProjectCategory[]): AppConfig {
  return { ...config, categories, projects: withoutDanglingCategories(config.projects, categories) };
}

/** The name a category dialog takes, or null when nothing but blanks was typed. */
export function categoryNameFrom(typed: string): string | null {
  const name = typed.trim();
  return name === "" ? null : name;
}

export function addCategory(config: AppConfig, category: ProjectCategory): AppConfig {
  return withCategories(config, [...config.categories, category]);
}

export function renameCategory(config: AppConfig, id: string, name: string): AppConfig {
  return withCategories(
    config,
    config.categories.map((category) => (category.id === id ? { ...category, name } : category)),
  );
}

/** Removes a category; its projects stay, without a category. */
export function removeCategory(config: AppConfig, id: string): AppConfig {
  return withCategories(
    config,
    config.categories.filter((category) => category.id !== id),
  );
}

/**
 * Moves category `draggedId` to where `targetId` was: one moved down lands after the target,
 * one moved up before it. Null when there is nothing to move.
 */
export function reorderCategories(categories: readonly ProjectCategory[], draggedId: string, targetId: string): ProjectCategory[] | null {
  if (draggedId === targetId) return null;
  const from = categories.findIndex((category) => category.id === draggedId);
  const to = categories.findIndex((category) => category.id === targetId);
  if (from < 0 || to < 0) return null;
  const next = [...categories];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/** Files a project into a category, or out of every category for null. */
export function moveProjectToCategory(config: AppConfig, projectId: string, categoryId: string | null): AppConfig {
  return {
    ...config,
    projects: config.projects.map((project) => {
      if (project.id !== projectId) return project;
      if (categoryId !== null) return { ...project, categoryId };
      const { categoryId: _dropped, ...rest } = project;
      return rest;
    }),
  };
}
