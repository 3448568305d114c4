import type { Active, Over } from "@dnd-kit/core";
import { useSortable } from "@dnd-kit/sortable";
import { createContext, useContext, useRef, type CSSProperties, type PointerEvent } from "react";

// The board's drag words: what a dragged element or a drop target is (its `data.type`), and
// the identifiers of the sidebar rows. A card or list row is known by its project's id.

export const DRAG_KIND = {
  /** A card or list row. */
  project: "project",
  /** A category row moved among the category rows. */
  categoryRow: "category-sort",
  /** A category row as the place a project is filed into. */
  category: "category",
  /** The "uncategorized" row, where a project leaves its category. */
  uncategorized: "uncategorized",
} as const;

export type DragKind = (typeof DRAG_KIND)[keyof typeof DRAG_KIND];

/** What each kind of dragged element may be dropped on: a category row only among category
 *  rows; a project on other projects and on the category rows (and "uncategorized"). */
export const DROP_TARGETS: Readonly<Partial<Record<string, readonly DragKind[]>>> = {
  [DRAG_KIND.categoryRow]: [DRAG_KIND.categoryRow],
  [DRAG_KIND.project]: [DRAG_KIND.project, DRAG_KIND.category, DRAG_KIND.uncategorized],
};

export const categoryRowId = (categoryId: string) => `${DRAG_KIND.categoryRow}:${categoryId}`;
export const categoryDropId = (categoryId: string) => `category:${categoryId}`;
export const UNCATEGORIZED_DROP_ID = categoryDropId("uncategorized");
/** "All projects" is registered only to be known as never a target. */
export const ALL_PROJECTS_DROP_ID = categoryDropId("all-disabled");

/** The kind of a dragged element or drop target; undefined for one of no kind. */
export function dragKind(item: Pick<Active | Over, "data"> | null | undefined): string | undefined {
  const kind: unknown = item?.data.current?.type;
  return typeof kind === "string" ? kind : undefined;
}

/** The category a category row stands for, whether dragged or dropped on. */
export function draggedCategoryId(item: Pick<Active | Over, "data">): string {
  return String(item.data.current?.categoryId);
}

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
/**
 * Set while the board shows another order than the stored one: cards are not dragged then (a
 * drop would reorder what the user does not see), and a drag attempt calls this to say why.
 */
export const DragLockContext = createContext<(() => void) | null>(null);

// The pointer distance that would start a drag.
const DRAG_DISTANCE = 6;

export function useProjectSortable(projectId: string) {
  const refuse = useContext(DragLockContext);
  const { setNodeRef, listeners, transform, transition, isDragging } = useSortable({ id: projectId, data: { type: DRAG_KIND.project }, disabled: refuse !== null });
  const pressed = useRef<{ x: number; y: number } | null>(null);
  const style: CSSProperties = {
    transform: translate(transform),
    transition,
    ...(isDragging ? { opacity: 0.5 } : {}),
  };
  if (refuse === null) return { ref: setNodeRef, listeners, style, isDragging };
  // Locked: a press that moves as far as a drag would have is answered once.
  const locked = {
    onPointerDown: (event: PointerEvent) => {
      pressed.current = event.button === 0 ? { x: event.clientX, y: event.clientY } : null;
    },
    onPointerMove: (event: PointerEvent) => {
      const start = pressed.current;
      if (!start || Math.hypot(event.clientX - start.x, event.clientY - start.y) < DRAG_DISTANCE) return;
      pressed.current = null;
      refuse();
    },
    onPointerUp: () => {
      pressed.current = null;
    },
  };
  return { ref: setNodeRef, listeners: locked, style, isDragging };
}
