import { useSortable } from "@dnd-kit/sortable";
import type { CSSProperties } from "react";

interface Offset {
  x: number;
  y: number;
}

/** A drag offset as a CSS transform (no scaling: items keep their size while they shift). */
export function translate(offset: Offset | null): string | undefined {
  return offset ? `translate3d(${Math.round(offset.x)}px, ${Math.round(offset.y)}px, 0)` : undefined;
}

/**
 * A card or list row as a sortable item: the whole element is the handle. While it is
 * dragged it stays, half transparent, where it would land; the preview follows the pointer.
 */
export function useProjectSortable(projectId: string) {
  const { setNodeRef, listeners, transform, transition, isDragging } = useSortable({ id: projectId, data: { type: "project" } });
  const style: CSSProperties = {
    transform: translate(transform),
    transition,
    ...(isDragging ? { opacity: 0.5 } : {}),
  };
  return { ref: setNodeRef, listeners, style, isDragging };
}
