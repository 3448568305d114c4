import type { CSSProperties, HTMLAttributes, ReactNode } from "react";
import { useAgentCommands } from "@/launching/agentCommandStore";
import { hasAgentWritten } from "@/model/agentCommands";
import { RunDot } from "@/components/ui/run-dot";
import { useTranslation } from "@/i18n/useTranslation";
import type { ProjectRun } from "@/launching/runStore";
import { cn } from "@/lib/cn";
import type { GitState } from "@/model/git";
import type { Project } from "@/model/types";
import { useProjectSortable } from "./drag";
import { BotIcon, PinIcon } from "./icons";
import { MissingFolderMark } from "./MissingFolderMark";
import type { ProjectActions } from "./useProjectActions";
import { useGitWatch } from "./useGitState";

// What cards and list rows have in common: what they show of a project, how their faces mark
// themselves, and the sortable frame that places them in their collection.

export interface ProjectItemProps {
  project: Project;
  homeDir: string | null;
  actions: ProjectActions;
  /** The folder check did not find the project's folder. */
  missing?: boolean;
  /** The Git state of the project's folder, when it is a repository; one object per state. */
  git?: GitState;
  /** Its runs in the run panel, when it has any; one object per change. */
  run?: ProjectRun;
  /** The one card of the collection that Tab reaches (see useCollectionKeys). */
  tabbable?: boolean;
}

export type FaceProps<E extends HTMLElement> = ProjectItemProps & HTMLAttributes<E>;

/**
 * A face's props taken apart: what it shows, and the attributes of its root element, which
 * names the project and marks a missing folder (the element's own classes go first).
 */
export function faceParts<E extends HTMLElement>({ project, homeDir, actions, missing = false, git, run, tabbable, className, ...props }: FaceProps<E>, ownClasses: string) {
  const live = tabbable !== undefined;
  const root = {
    ...props,
    "aria-label": project.title,
    // What a screen reader says after the title: whether it runs, or its folder is gone.
    "aria-describedby": live ? stateId(project) : undefined,
    // Only cards of the collection take the keyboard; the drag preview's face does not.
    tabIndex: live ? (tabbable ? 0 : -1) : undefined,
    "data-board-item": live || undefined,
    "data-project-id": project.id,
    "data-folder-missing": missing || undefined,
    "data-running": run?.live ? true : undefined,
    className: cn(ownClasses, "outline-none focus-visible:ring-2 focus-visible:ring-app-accent focus-visible:ring-offset-2 focus-visible:ring-offset-background", className),
  };
  return { project, homeDir, actions, missing, git, run, root, live };
}

const stateId = (project: Project) => `project-state-${project.id}`;

/** The hidden sentence a screen reader adds to a card's title. */
export function ProjectStateText({ project, missing, run }: { project: Project; missing: boolean; run?: ProjectRun }) {
  const { t } = useTranslation();
  const parts: string[] = [];
  if (run?.live) parts.push(`${t("running")}: ${run.live.presetName}`);
  if (run?.live?.startedBy === "agent") parts.push(t("runStartedByAgent"));
  else if (run?.unseenFailure) parts.push(t("runFailed"));
  if (missing) parts.push(t("folderMissing"));
  return (
    <span id={stateId(project)} className="sr-only">
      {parts.join(", ")}
    </span>
  );
}

/**
 * The project's title, in `size`, with the mark of a missing folder after it, and a dot while
 * it runs in the run panel (red after a run that ended badly, until that run is looked at).
 */
export function ProjectTitle({ project, missing, run, size, heading = false }: { project: Project; missing: boolean; run?: ProjectRun; size: string; heading?: boolean }) {
  const { t } = useTranslation();
  const agentWrote = hasAgentWritten(useAgentCommands(), project);
  const Title = heading ? "h3" : "div";
  return (
    <div className="flex min-w-0 items-center gap-1.5">
      <Title className={`truncate ${size} leading-5 font-semibold select-text`} title={project.title}>
        {project.title}
      </Title>
      {project.pinned && <PinIcon className="size-3.5 shrink-0 rotate-45 fill-current text-app-accent" strokeWidth={2.25} aria-label={t("pinned")} role="img" />}
      {run?.live && <RunDot state="live" label={t("running")} />}
      {run?.live?.startedBy === "agent" && <BotIcon data-testid="run-by-agent" className="size-3.5 shrink-0 text-app-accent" aria-label={t("runStartedByAgent")} role="img" />}
      {!run?.live && run?.unseenFailure && <RunDot state="failed" label={t("runFailed")} />}
      {agentWrote && <BotIcon data-testid="agent-wrote-command" className="size-3.5 shrink-0 text-amber-600 dark:text-amber-400" aria-label={t("agentWroteCommand")} role="img" />}
      {missing && <MissingFolderMark />}
    </div>
  );
}

/** Pixels of cards or rows rendered above and below the visible part, so that fast scrolling
 *  shows no gaps. */
export const COLLECTION_OVERSCAN = 240;

/** What the card grid and the list are given. */
export interface ProjectCollectionProps {
  projects: readonly Project[];
  homeDir: string | null;
  actions: ProjectActions;
  /** Whether the folder check found a project's folder missing. */
  folderMissing(project: Project): boolean;
  /** The Git state of a project's folder, when known and a repository. */
  gitState?(project: Project): GitState | undefined;
  /** A project's runs in the run panel, when it has any. */
  runOf?(project: Project): ProjectRun | undefined;
}

/** Where the card that Tab reaches stands in `projects`; -1 for none. */
export function tabStopIndex(projects: readonly Project[], tabStopId: string | undefined): number {
  return tabStopId === undefined ? -1 : projects.findIndex((project) => project.id === tabStopId);
}

/** What the card or row of `project` shows. */
export function itemProps(
  { homeDir, actions, folderMissing, gitState, runOf }: Omit<ProjectCollectionProps, "projects">,
  project: Project,
  tabStopId: string | undefined,
): ProjectItemProps {
  return { project, homeDir, actions, missing: folderMissing(project), git: gitState?.(project), run: runOf?.(project), tabbable: project.id === tabStopId };
}

/**
 * The sortable frame of a card or row, placed by `style`: the whole frame is the drag handle.
 * It follows every step of a drag, while the face it holds renders again only when its
 * project does.
 */
export function SortableProject({ project, style, children, ...props }: { project: Project; style: CSSProperties; children: ReactNode } & HTMLAttributes<HTMLDivElement>) {
  const { ref, listeners, style: dragged, isDragging } = useProjectSortable(project.id);
  useGitWatch(project.path);
  return (
    <div ref={ref} {...props} {...listeners} data-dragging={isDragging || undefined} style={{ position: "absolute", ...style, ...dragged }}>
      {children}
    </div>
  );
}
