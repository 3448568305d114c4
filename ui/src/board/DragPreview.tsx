import { DragOverlay, useDndContext } from "@dnd-kit/core";
import type { Project } from "@/model/types";
import { DRAG_KIND, dragKind } from "./drag";
import { ProjectCardFace, CARD_HEIGHT } from "./ProjectCard";
import { ProjectRowFace, ROW_HEIGHT } from "./ProjectRow";
import type { ViewMode } from "./SearchBar";
import type { ProjectActions } from "./useProjectActions";

/**
 * The picture of a dragged project that follows the pointer, in the current view's form:
 * shrunk and faded from its top-left corner (the look and its short entrance are in the
 * style sheet, `.drag-preview`). Category rows have none: the row itself moves.
 */
export function DragPreview({ projects, view, homeDir, actions }: { projects: readonly Project[]; view: ViewMode; homeDir: string | null; actions: ProjectActions }) {
  const { active, activeNodeRect } = useDndContext();
  const project = active && dragKind(active) === DRAG_KIND.project ? projects.find((entry) => entry.id === active.id) : undefined;
  const width = activeNodeRect?.width;
  return (
    <DragOverlay dropAnimation={null}>
      {project ? (
        <div className="drag-preview pointer-events-none" aria-hidden="true">
          {view === "card" ? (
            <ProjectCardFace project={project} homeDir={homeDir} actions={actions} style={{ width, height: CARD_HEIGHT }} className="shadow-xl" />
          ) : (
            <ProjectRowFace project={project} homeDir={homeDir} actions={actions} style={{ width, height: ROW_HEIGHT }} className="rounded-lg border shadow-xl" />
          )}
        </div>
      ) : null}
    </DragOverlay>
  );
}
