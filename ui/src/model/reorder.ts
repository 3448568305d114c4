import type { Project } from "./types";

/**
 * Moves project `draggedId` next to `targetId` among the visible projects (`visibleIds`, in
 * display order): after the target when it came from before it, else before it. The visible
 * projects are written back into exactly the places visible projects held, so projects hidden
 * by the category or the search keep their places. Null when nothing moves.
 */
export function reorderProjects(projects: readonly Project[], visibleIds: readonly string[], draggedId: string, targetId: string): Project[] | null {
  if (draggedId === targetId) return null;
  const from = visibleIds.indexOf(draggedId);
  const to = visibleIds.indexOf(targetId);
  if (from < 0 || to < 0) return null;
  const order = visibleIds.filter((id) => id !== draggedId);
  const targetIndex = order.indexOf(targetId);
  order.splice(from < to ? targetIndex + 1 : targetIndex, 0, draggedId);

  const visible = new Set(visibleIds);
  const byId = new Map(projects.filter((project) => visible.has(project.id)).map((project) => [project.id, project]));
  let next = 0;
  return projects.map((project) => (visible.has(project.id) ? byId.get(order[next++]!)! : project));
}
