import { DndContext, PointerSensor, useSensor, useSensors, type CollisionDetection } from "@dnd-kit/core";
import type { ReactNode } from "react";
import { rankTargets, type Candidate } from "./collision";
import { DROP_TARGETS, dragKind } from "./drag";

export const chooseDropTarget: CollisionDetection = ({ active, collisionRect, droppableRects, droppableContainers, pointerCoordinates }) => {
  const allowed: readonly string[] = DROP_TARGETS[dragKind(active) ?? ""] ?? [];
  const candidates: Candidate[] = [];
  for (const container of droppableContainers) {
    const rect = droppableRects.get(container.id);
    if (!rect || container.disabled || !allowed.includes(dragKind(container) ?? "")) continue;
    candidates.push({ id: String(container.id), box: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } });
  }
  return rankTargets(pointerCoordinates, collisionRect, candidates).map((candidate) => ({ id: candidate.id }));
};

/**
 * Dragging for the whole window: cards, list rows and category rows are moved with the
 * pointer once it has travelled 6 px with the button held, so a click on any of their buttons
 * still clicks. Escape or a window resize cancels a drag.
 */
export function DragProvider({ children }: { children: ReactNode }) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  return (
    <DndContext sensors={sensors} collisionDetection={chooseDropTarget}>
      {children}
    </DndContext>
  );
}
