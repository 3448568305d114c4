import { useDndMonitor, type DragEndEvent } from "@dnd-kit/core";
import { useRef } from "react";
import { moveProjectToCategory, reorderCategories, withCategories } from "@/model/categories";
import { reorderProjects } from "@/model/reorder";
import type { AppConfig, Project } from "@/model/types";

/**
 * What a drop changes: a category row dropped on another reorders the categories; a project
 * dropped on a category row is filed there (or out of every category on "uncategorized"); a
 * project dropped on another moves among the visible projects. `commit` receives the changed
 * configuration, to show and save; nothing is committed when the drop changes nothing.
 */
export function useDropHandling(config: AppConfig, visible: readonly Project[], commit: (next: AppConfig) => void) {
  const latest = useRef({ config, visible, commit });
  latest.current = { config, visible, commit };

  useDndMonitor({
    onDragEnd({ active, over }: DragEndEvent) {
      if (!over) return;
      const { config: current, visible: shown, commit: apply } = latest.current;
      const dragged = active.data.current?.type;
      const target = over.data.current?.type;
      let next: AppConfig | null = null;
      if (dragged === "category-sort" && target === "category-sort") {
        const categories = reorderCategories(current.categories, String(active.data.current?.categoryId), String(over.data.current?.categoryId));
        if (categories) next = withCategories(current, categories);
      } else if (dragged === "project" && target === "category") {
        next = moveProjectToCategory(current, String(active.id), String(over.data.current?.categoryId));
      } else if (dragged === "project" && target === "uncategorized") {
        next = moveProjectToCategory(current, String(active.id), null);
      } else if (dragged === "project" && target === "project") {
        const projects = reorderProjects(current.projects, shown.map((project) => project.id), String(active.id), String(over.id));
        if (projects) next = { ...current, projects };
      }
      if (next) apply(next);
    },
  });
}
