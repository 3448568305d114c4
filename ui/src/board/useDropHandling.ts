import { useDndMonitor, type DragEndEvent } from "@dnd-kit/core";
import { useLatest } from "@/lib/useLatest";
import { moveProjectToCategory, reorderCategories, withCategories } from "@/model/categories";
import { reorderProjects } from "@/model/reorder";
import type { AppConfig, Project } from "@/model/types";
import { DRAG_KIND, dragKind, draggedCategoryId } from "./drag";

/**
 * What a drop changes: a category row dropped on another reorders the categories; a project
 * dropped on a category row is filed there (or out of every category on "uncategorized"); a
 * project dropped on another moves among the visible projects. `commit` receives the changed
 * configuration, to show and save; nothing is committed when the drop changes nothing.
 */
export function useDropHandling(config: AppConfig, visible: readonly Project[], commit: (next: AppConfig) => void) {
  const latest = useLatest({ config, visible, commit });

  useDndMonitor({
    onDragEnd({ active, over }: DragEndEvent) {
      if (!over) return;
      const { config: current, visible: shown, commit: apply } = latest.current;
      const dragged = dragKind(active);
      const target = dragKind(over);
      let next: AppConfig | null = null;
      if (dragged === DRAG_KIND.categoryRow && target === DRAG_KIND.categoryRow) {
        const categories = reorderCategories(current.categories, draggedCategoryId(active), draggedCategoryId(over));
        if (categories) next = withCategories(current, categories);
      } else if (dragged === DRAG_KIND.project && target === DRAG_KIND.category) {
        next = moveProjectToCategory(current, String(active.id), draggedCategoryId(over));
      } else if (dragged === DRAG_KIND.project && target === DRAG_KIND.uncategorized) {
        next = moveProjectToCategory(current, String(active.id), null);
      } else if (dragged === DRAG_KIND.project && target === DRAG_KIND.project) {
        const projects = reorderProjects(current.projects, shown.map((project) => project.id), String(active.id), String(over.id));
        if (projects) next = { ...current, projects };
      }
      if (next) apply(next);
    },
  });
}
