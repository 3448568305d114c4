import type { Active, ClientRect, DroppableContainer } from "@dnd-kit/core";
import { describe, expect, it } from "vitest";
import { ALL_PROJECTS_DROP_ID, categoryDropId, categoryRowId, DRAG_KIND, UNCATEGORIZED_DROP_ID } from "./drag";
import { chooseDropTarget } from "./DragProvider";

const rect = (top: number): ClientRect => ({ top, left: 0, width: 100, height: 40, right: 100, bottom: top + 40 });

// The sidebar's rows and two cards, one under another, as the board registers them.
const targets: Array<{ id: string; data?: Record<string, unknown>; disabled?: boolean }> = [
  { id: ALL_PROJECTS_DROP_ID, disabled: true },
  { id: categoryRowId("work"), data: { type: DRAG_KIND.categoryRow, categoryId: "work" } },
  { id: categoryDropId("work"), data: { type: DRAG_KIND.category, categoryId: "work" } },
  { id: UNCATEGORIZED_DROP_ID, data: { type: DRAG_KIND.uncategorized } },
  { id: "project-a", data: { type: DRAG_KIND.project } },
  { id: "project-b", data: { type: DRAG_KIND.project } },
];

function dropTargets(dragged: Record<string, unknown> | undefined): string[] {
  const containers = targets.map(({ id, data, disabled = false }) => ({ id, disabled, data: { current: data } }) as unknown as DroppableContainer);
  const found = chooseDropTarget({
    active: { id: "dragged", data: { current: dragged } } as unknown as Active,
    collisionRect: rect(1000),
    droppableRects: new Map(targets.map(({ id }, index) => [id, rect(index * 50)])),
    droppableContainers: containers,
    pointerCoordinates: null,
  });
  return found.map((collision) => String(collision.id)).sort();
}

describe("where a dragged element may land", () => {
  it.each([
    { name: "a project", dragged: { type: DRAG_KIND.project }, ids: [categoryDropId("work"), UNCATEGORIZED_DROP_ID, "project-a", "project-b"] },
    { name: "a category row", dragged: { type: DRAG_KIND.categoryRow, categoryId: "work" }, ids: [categoryRowId("work")] },
    { name: "something of no kind", dragged: undefined, ids: [] },
  ])("$name", ({ dragged, ids }) => {
    expect(dropTargets(dragged)).toEqual([...ids].sort());
  });
});
