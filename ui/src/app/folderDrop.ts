import { useEffect } from "react";
import { toast } from "sonner";
import { createTranslator } from "@/i18n/translate";
import { useLatest } from "@/lib/useLatest";
import { errorMessage } from "@/shell/bridge";
import { filterDirs } from "@/shell/commands";
import { droppedPaths, FILE_DROP_EVENT, listen } from "@/shell/services";
import { useApp } from "./context";
import { newId } from "@/model/ids";
import type { DirInfo, Project } from "@/model/types";

/** A project card for a dropped folder: the folder's name, the default robot icon, blue. */
export function projectFromFolder(folder: DirInfo, categoryId: string | undefined): Project {
  const project: Project = {
    id: newId(),
    title: folder.name,
    description: "",
    path: folder.path,
    url: "",
    icon: "bot",
    iconColor: "blue",
    presets: [],
  };
  if (categoryId !== undefined) project.categoryId = categoryId;
  return project;
}

export type FolderImportResult =
  | { kind: "no-folder" }
  | { kind: "all-exist" }
  | { kind: "imported"; count: number }
  | { kind: "failed"; error: string; count: number };

export interface FolderImportDeps {
  filterDirs(paths: string[]): Promise<DirInfo[]>;
  /** Paths of the projects held right now. */
  existingPaths(): ReadonlySet<string>;
  addProject(project: Project): Promise<void>;
}

/**
 * Turns dropped paths into projects: only folders count, folders that already are projects
 * (same path, character for character) are skipped, the rest are added one at a time in the
 * order the filter returned them. Projects added before a failure stay.
 */
export async function importDroppedFolders(
  paths: string[],
  categoryId: string | undefined,
  deps: FolderImportDeps,
): Promise<FolderImportResult> {
  let count = 0;
  try {
    const folders = await deps.filterDirs(paths);
    if (folders.length === 0) return { kind: "no-folder" };
    const existing = deps.existingPaths();
    const seen = new Set<string>();
    const fresh = folders.filter((folder) => {
      // The same folder twice in one drop would otherwise become two cards.
      if (existing.has(folder.path) || seen.has(folder.path)) return false;
      seen.add(folder.path);
      return true;
    });
    if (fresh.length === 0) return { kind: "all-exist" };
    for (const folder of fresh) {
      await deps.addProject(projectFromFolder(folder, categoryId));
      count += 1;
    }
    return { kind: "imported", count };
  } catch (error) {
    return { kind: "failed", error: errorMessage(error), count };
  }
}

/**
 * Listens, while mounted, for folders dropped onto the window (desktop program only) and adds
 * them as projects in `categoryId` — the category selected in the sidebar, or undefined for
 * the "all" and "uncategorized" entries.
 */
export function useFolderDrop(categoryId: string | undefined, enabled = true): void {
  const { config, addProject } = useApp();
  const latest = useLatest({ config, addProject, categoryId, enabled });

  useEffect(() => {
    return listen(FILE_DROP_EVENT, (payload) => {
      const paths = droppedPaths(payload);
      if (paths.length === 0 || !latest.current.enabled) return;
      const { categoryId: target } = latest.current;
      void importDroppedFolders(paths, target, {
        filterDirs,
        existingPaths: () => new Set(latest.current.config.projects.map((project) => project.path)),
        addProject: (project) => latest.current.addProject(project),
      }).then((result) => {
        const t = createTranslator(latest.current.config.appearance.language);
        switch (result.kind) {
          case "no-folder":
            toast.error(t("invalidFolderDrop"));
            break;
          case "all-exist":
            toast.info(t("foldersAlreadyExist"));
            break;
          case "imported":
            toast.success(t("importedProjects", { count: result.count }));
            break;
          case "failed":
            toast.error(t("importProjectsFailed", { error: result.error }));
            break;
        }
      });
    });
  }, [latest]);
}
