import { CodeXmlIcon, SlidersHorizontalIcon } from "lucide-react";
import { memo, type HTMLAttributes } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { boardPicture } from "@/icons/picture";
import { ProjectIconTile } from "@/icons/ProjectIcon";
import { useTranslation } from "@/i18n/useTranslation";
import { displayPath, isBlankText } from "@/model/projects";
import type { GitState } from "@/model/git";
import type { Project } from "@/model/types";
import { cn } from "@/lib/cn";
import { useProjectSortable } from "./drag";
import { GitBadge } from "./GitBadge";
import { LaunchButton } from "./LaunchButton";
import { MissingFolderMark } from "./MissingFolderMark";
import { MoreActionsButton } from "./ProjectMenu";
import type { ProjectActions } from "./useProjectActions";
import { useGitWatch } from "./useGitState";

// Every card is the same height, so the grid can place cards it has not rendered. Cards are
// outlined by a border, not a resting shadow: every shadow is painted again on each scroll
// frame, and where the web view draws in software that alone overruns the frame.
export const CARD_HEIGHT = 178;

export interface ProjectItemProps {
  project: Project;
  homeDir: string | null;
  actions: ProjectActions;
  /** The folder check did not find the project's folder. */
  missing?: boolean;
  /** The Git state of the project's folder, when it is a repository; one object per state. */
  git?: GitState;
}

/** Where a card sits in the grid: plain values, so an unchanged card is not rendered again. */
export interface CardPlacement {
  top: number;
  left: string;
  width: string;
}

/** The card as it looks anywhere: in the grid and as the drag preview. */
export const ProjectCardFace = memo(function ProjectCardFace({
  project,
  homeDir,
  actions,
  missing = false,
  git,
  className,
  ...props
}: ProjectItemProps & HTMLAttributes<HTMLElement>) {
  const { t } = useTranslation();
  const path = displayPath(project.path, homeDir);
  return (
    <article
      {...props}
      aria-label={project.title}
      data-project-id={project.id}
      data-folder-missing={missing || undefined}
      className={cn(
        "flex flex-col gap-3 rounded-xl border border-border bg-card p-4 text-card-foreground transition-[box-shadow,border-color] hover:border-foreground/15 hover:shadow-[0_6px_18px_-8px_rgba(15,23,42,0.18)] dark:hover:border-white/15",
        className,
      )}
    >
      <div className="flex items-start gap-3">
        <ProjectIconTile picture={boardPicture(project)} size={44} />
        <div className="min-w-0 flex-1 pt-0.5">
          <div className="flex min-w-0 items-center gap-1.5">
            <h3 className="truncate text-[15px] leading-5 font-semibold select-text" title={project.title}>
              {project.title}
            </h3>
            {missing && <MissingFolderMark />}
          </div>
          <div className="mt-0.5 flex min-w-0 items-center gap-2">
            <p className="min-w-0 flex-1 truncate text-xs leading-5 text-muted-foreground select-text" title={project.path}>
              {path}
            </p>
            {git && <GitBadge state={git} className="max-w-[55%] shrink-0" />}
          </div>
        </div>
        <div className="-mt-1 -mr-2">
          <MoreActionsButton project={project} actions={actions} missing={missing} withEdit />
        </div>
      </div>
      <p className="line-clamp-2 h-10 text-[13px] leading-5 break-words text-muted-foreground select-text">
        {isBlankText(project.description) ? t("noDescription") : project.description}
      </p>
      <div className="flex items-center gap-2">
        <IconButton label={t("editProject")} variant="outline" size="icon" onClick={() => actions.edit(project)}>
          <SlidersHorizontalIcon aria-hidden="true" />
        </IconButton>
        <IconButton label={t("openInEditor")} variant="outline" size="icon" onClick={() => actions.openInEditor(project)}>
          <CodeXmlIcon aria-hidden="true" />
        </IconButton>
        <LaunchButton project={project} actions={actions} missing={missing} />
      </div>
    </article>
  );
});

/**
 * A card in the grid: a sortable frame (the whole card is the drag handle) around the face.
 * The frame follows every step of a drag; the face renders again only when its project does.
 */
export const ProjectCard = memo(function ProjectCard({ project, homeDir, actions, missing, git, top, left, width }: ProjectItemProps & CardPlacement) {
  const sortable = useProjectSortable(project.id);
  useGitWatch(project.path);
  return (
    <div
      ref={sortable.ref}
      role="listitem"
      {...sortable.listeners}
      data-dragging={sortable.isDragging || undefined}
      style={{ position: "absolute", top, left, width, height: CARD_HEIGHT, ...sortable.style }}
    >
      <ProjectCardFace project={project} homeDir={homeDir} actions={actions} missing={missing} git={git} className="h-full" />
    </div>
  );
});
