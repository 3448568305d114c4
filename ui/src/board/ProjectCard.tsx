import { memo } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { boardPicture } from "@/icons/picture";
import { ProjectIconTile } from "@/icons/ProjectIcon";
import { useTranslation } from "@/i18n/useTranslation";
import { displayPath, isBlankText } from "@/model/projects";
import { GitBadge } from "./GitBadge";
import { CodeXmlIcon, SlidersHorizontalIcon } from "./icons";
import { LaunchButton } from "./LaunchButton";
import { MoreActionsButton } from "./ProjectMenu";
import { faceParts, ProjectStateText, ProjectTitle, SortableProject, type FaceProps, type ProjectItemProps } from "./projectItem";

// Every card is the same height, so the grid can place cards it has not rendered. Cards are
// outlined by a border, not a resting shadow: every shadow is painted again on each scroll
// frame, and where the web view draws in software that alone overruns the frame.
export const CARD_HEIGHT = 178;

/** Where a card sits in the grid: plain values, so an unchanged card is not rendered again. */
export interface CardPlacement {
  top: number;
  left: string;
  width: string;
}

/** The card as it looks anywhere: in the grid and as the drag preview. */
export const ProjectCardFace = memo(function ProjectCardFace(props: FaceProps<HTMLElement>) {
  const { t } = useTranslation();
  const { project, homeDir, actions, missing, git, run, root, live } = faceParts(
    props,
    "flex flex-col gap-3 rounded-xl border border-border bg-card p-4 text-card-foreground transition-[box-shadow,border-color] hover:border-foreground/15 hover:shadow-[0_6px_18px_-8px_rgba(15,23,42,0.18)] dark:hover:border-white/15",
  );
  const path = displayPath(project.path, homeDir);
  return (
    <article {...root}>
      {live && <ProjectStateText project={project} missing={missing} run={run} />}
      <div className="flex items-start gap-3">
        <ProjectIconTile picture={boardPicture(project)} size={44} />
        <div className="min-w-0 flex-1 pt-0.5">
          <ProjectTitle project={project} missing={missing} run={run} size="text-[15px]" heading />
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
        <LaunchButton project={project} actions={actions} missing={missing} run={run} />
      </div>
    </article>
  );
});

/** A card in the grid: its face in a sortable frame. */
export const ProjectCard = memo(function ProjectCard({ top, left, width, ...item }: ProjectItemProps & CardPlacement) {
  return (
    <SortableProject project={item.project} role="listitem" style={{ top, left, width, height: CARD_HEIGHT }}>
      <ProjectCardFace {...item} className="h-full" />
    </SortableProject>
  );
});
