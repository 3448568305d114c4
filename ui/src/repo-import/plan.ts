import type { FoundRepository } from "@/model/git";
import { newId } from "@/model/ids";
import type { AppConfig, DirInfo, Project } from "@/model/types";

/** One repository in the import list. */
export interface ImportCandidate extends FoundRepository {
  /** A project has this folder already: listed, but not offered. */
  existing: boolean;
}

/** Makes the project of one folder, as a folder dropped on the window would become. */
export type ProjectFromFolder = (folder: DirInfo, categoryId: string | undefined) => Project;

// "/a/b/" and "/a/b" name the same folder.
function folderKey(path: string): string {
  return path.length > 1 ? path.replace(/\/+$/, "") : path;
}

/** The repositories found, each marked when a project already has its folder. */
export function importCandidates(found: readonly FoundRepository[], projects: readonly Project[]): ImportCandidate[] {
  const existing = new Set(projects.map((project) => folderKey(project.path)));
  const seen = new Set<string>();
  const candidates: ImportCandidate[] = [];
  for (const repository of found) {
    const key = folderKey(repository.path);
    if (seen.has(key)) continue;
    seen.add(key);
    candidates.push({ ...repository, existing: existing.has(key) });
  }
  return candidates;
}

/** The paths checked at first: every repository that is not a project yet. */
export function initiallyChecked(candidates: readonly ImportCandidate[]): Set<string> {
  return new Set(candidates.filter((candidate) => !candidate.existing).map((candidate) => candidate.path));
}

/**
 * The configuration with a project for every checked repository appended, in list order, all in
 * `categoryId`. Repositories that are projects already are never added, even when checked.
 */
export function withImportedRepositories(
  config: AppConfig,
  candidates: readonly ImportCandidate[],
  checked: ReadonlySet<string>,
  categoryId: string | undefined,
  projectFromFolder: ProjectFromFolder,
): { config: AppConfig; count: number } {
  const added = candidates
    .filter((candidate) => !candidate.existing && checked.has(candidate.path))
    .map((candidate) => withSuggestedCommand(projectFromFolder({ path: candidate.path, name: candidate.name }, categoryId), candidate.command));
  return { config: { ...config, projects: [...config.projects, ...added] }, count: added.length };
}

/** The name of the one preset a repository's plain launch command becomes. */
export const SUGGESTED_PRESET_NAME = "Start";

/** A found repository's launch command as the project's one, default preset. */
function withSuggestedCommand(project: Project, command: string | undefined): Project {
  if (command === undefined) return project;
  const preset = { id: newId(), name: SUGGESTED_PRESET_NAME, command };
  return { ...project, presets: [preset], defaultPresetId: preset.id };
}
