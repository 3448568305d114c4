import { memo } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { boardPicture } from "@/icons/picture";
import { ProjectIconTile } from "@/icons/ProjectIcon";
import { useTranslation } from "@/i18n/useTranslation";
import { displayPath, isBlankText } from "@/model/projects";
import { GitBadge } from "./GitBadge";
import { FolderIcon, SlidersHorizontalIcon } from "./icons";
import { LaunchButton } from "./LaunchButton";
import { MoreActionsButton } from "./ProjectMenu";
import { faceParts, ProjectStateText, ProjectTitle, SortableProject, type FaceProps, type ProjectItemProps } from "./projectItem";

// Rows, like cards, are all one height so the list can place rows it has not rendered.
export const ROW_HEIGHT = 74;

/** The four columns shared by the list's header and its rows. */
export const LIST_COLUMNS = "grid grid-cols-[minmax(0,1.7fr)_minmax(0,1.25fr)_156px_32px] items-center gap-4 px-4";

/** The row as it looks anywhere: in the list and as the drag preview. */
export const ProjectRowFace = memo(function ProjectRowFace(props: FaceProps<HTMLDivElement>) {
  const { t } = useTranslation();
  const { project, homeDir, actions, missing, git, run, root, live } = faceParts(props, `${LIST_COLUMNS} border-b border-border/70 bg-card transition-colors hover:bg-muted/40`);
  return (
    <div role="row" {...root}>
      {live && <ProjectStateText project={project} missing={missing} run={run} />}
      <div role="cell" className="flex min-w-0 items-center gap-3">
        <ProjectIconTile picture={boardPicture(project)} size={40} />
        <div className="min-w-0">
          <ProjectTitle project={project} missing={missing} run={run} size="text-sm" />
          <div className="truncate text-xs leading-5 text-muted-foreground select-text">
            {isBlankText(project.description) ? t("noDescription") : project.description}
          </div>
        </div>
      </div>
      <div role="cell" className="flex min-w-0 flex-col items-start">
        <button
          type="button"
          disabled={missing}
          onClick={() => actions.reveal(project)}
          title={project.path}
          className="flex max-w-full min-w-0 items-center gap-2 rounded-md px-1.5 py-1 text-left text-xs text-muted-foreground transition-colors outline-none hover:bg-accent hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:pointer-events-none disabled:opacity-60"
        >
          <FolderIcon className="size-3.5 shrink-0" aria-hidden="true" />
          <span className="truncate select-text">{displayPath(project.path, homeDir)}</span>
        </button>
        {git && <GitBadge state={git} className="max-w-full px-1.5" />}
      </div>
      <div role="cell" className="flex min-w-0 items-center gap-1.5">
        <LaunchButton project={project} actions={actions} missing={missing} run={run} compact />
        <IconButton label={t("editProject")} variant="outline" size="icon-sm" onClick={() => actions.edit(project)}>
          <SlidersHorizontalIcon aria-hidden="true" />
        </IconButton>
      </div>
      <div role="cell" className="flex justify-end">
        <MoreActionsButton project={project} actions={actions} missing={missing} withEdit={false} />
      </div>
    </div>
  );
});

/** A row in the list: its face in a sortable frame, as for cards. */
export const ProjectRow = memo(function ProjectRow({ top, ...item }: ProjectItemProps & { top: number }) {
  return (
    <SortableProject project={item.project} style={{ top, left: 0, right: 0, height: ROW_HEIGHT }}>
      <ProjectRowFace {...item} className="h-full" />
    </SortableProject>
  );
});
