import { FolderIcon, SlidersHorizontalIcon } from "lucide-react";
import { memo, type HTMLAttributes } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { boardPicture } from "@/icons/picture";
import { ProjectIconTile } from "@/icons/ProjectIcon";
import { useTranslation } from "@/i18n/useTranslation";
import { displayPath, isBlankText } from "@/model/projects";
import { cn } from "@/lib/cn";
import { useProjectSortable } from "./drag";
import { GitBadge } from "./GitBadge";
import { LaunchButton } from "./LaunchButton";
import type { ProjectItemProps } from "./ProjectCard";
import { MissingFolderMark } from "./MissingFolderMark";
import { MoreActionsButton } from "./ProjectMenu";
import { useGitWatch } from "./useGitState";

// Rows, like cards, are all one height so the list can place rows it has not rendered.
export const ROW_HEIGHT = 74;

/** The four columns shared by the list's header and its rows. */
export const LIST_COLUMNS = "grid grid-cols-[minmax(0,1.7fr)_minmax(0,1.25fr)_156px_32px] items-center gap-4 px-4";

/** The row as it looks anywhere: in the list and as the drag preview. */
export const ProjectRowFace = memo(function ProjectRowFace({
  project,
  homeDir,
  actions,
  missing = false,
  git,
  className,
  ...props
}: ProjectItemProps & HTMLAttributes<HTMLDivElement>) {
  const { t } = useTranslation();
  return (
    <div
      role="row"
      {...props}
      aria-label={project.title}
      data-project-id={project.id}
      data-folder-missing={missing || undefined}
      className={cn(`${LIST_COLUMNS} border-b border-border/70 bg-card transition-colors hover:bg-muted/40`, className)}
    >
      <div role="cell" className="flex min-w-0 items-center gap-3">
        <ProjectIconTile picture={boardPicture(project)} size={40} />
        <div className="min-w-0">
          <div className="flex min-w-0 items-center gap-1.5">
            <div className="truncate text-sm leading-5 font-semibold select-text" title={project.title}>
              {project.title}
            </div>
            {missing && <MissingFolderMark />}
          </div>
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
        <LaunchButton project={project} actions={actions} missing={missing} compact />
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

/** A row in the list: a sortable frame around the face, as for cards. */
export const ProjectRow = memo(function ProjectRow({ project, homeDir, actions, missing, git, top }: ProjectItemProps & { top: number }) {
  const sortable = useProjectSortable(project.id);
  useGitWatch(project.path);
  return (
    <div
      ref={sortable.ref}
      {...sortable.listeners}
      data-dragging={sortable.isDragging || undefined}
      style={{ position: "absolute", top, left: 0, right: 0, height: ROW_HEIGHT, ...sortable.style }}
    >
      <ProjectRowFace project={project} homeDir={homeDir} actions={actions} missing={missing} git={git} className="h-full" />
    </div>
  );
});
