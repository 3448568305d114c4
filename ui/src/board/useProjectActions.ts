import { useMemo } from "react";
import { toast } from "sonner";
import { useTranslation } from "@/i18n/useTranslation";
import {
  launchProject,
  openProjectInEditor,
  openProjectTerminal,
  requestFolderCheck,
  restartProjectRun,
  stopProjectRun,
  type LaunchPlace,
} from "@/launching/launch";
import { useLatest } from "@/lib/useLatest";
import { hasUrl, isBlankText } from "@/model/projects";
import type { AppConfig, Project } from "@/model/types";
import { errorMessage } from "@/shell/bridge";
import { confirmAction, openPath, openUrl, writeClipboard } from "@/shell/services";
import type { MenuRequest } from "./ProjectMenu";

export interface ProjectActions {
  /** Runs the preset chosen from the menu, or the default preset, where asked (the default terminal, if not). */
  launch(project: Project, presetId?: string, place?: LaunchPlace): void;
  /** Stops the project's run that is going. */
  stop(project: Project): void;
  /** Starts the project's run that is going afresh. */
  restart(project: Project): void;
  openInEditor(project: Project): void;
  copyPath(project: Project): void;
  reveal(project: Project): void;
  openUrl(project: Project): void;
  edit(project: Project): void;
  /** Opens a card's or row's menu next to the button that asked. */
  openMenu(request: MenuRequest): void;
  /** Asks, then deletes the project; false when the user said no. */
  remove(project: Project): boolean;
  /** Pins the project to the top, or unpins it. */
  togglePin(project: Project): void;
  /** A shell in the project's folder, in the default terminal. */
  openTerminal(project: Project): void;
}

/**
 * What the buttons and menus of cards and rows do, each reported by a toast. The object is
 * stable for the life of the board — it reads the newest configuration when it runs — so
 * cards that did not change need not render again when something else did.
 */
export function useProjectActions(
  config: AppConfig,
  onEdit: (project: Project) => void,
  folderMissing: (project: Project) => boolean = () => false,
  onOpenMenu: (request: MenuRequest) => void = () => {},
  onLaunched: (project: Project) => void = () => {},
  onDelete: (project: Project) => Promise<void> = async () => {},
  onTogglePin: (project: Project) => Promise<void> = async () => {},
): ProjectActions {
  const { t } = useTranslation();
  const latest = useLatest({ config, onEdit, t, folderMissing, onOpenMenu, onLaunched, onDelete, onTogglePin });

  return useMemo<ProjectActions>(() => {
    // Launching or opening a folder that is not there would only fail later, in a terminal or
    // an editor window; say so here instead.
    const refuseMissing = (project: Project) => {
      if (!latest.current.folderMissing(project)) return false;
      toast.error(latest.current.t("folderMissing"));
      // It may be back: the next look says.
      requestFolderCheck();
      return true;
    };

    return {
      launch(project, presetId, place) {
        const { config: current, t: text } = latest.current;
        if (refuseMissing(project)) return;
        void launchProject(current, project, text, presetId, place).then((started) => {
          if (started) latest.current.onLaunched(project);
        });
      },
      stop(project) {
        void stopProjectRun(project, latest.current.t);
      },
      restart(project) {
        void restartProjectRun(project, latest.current.t);
      },
      openInEditor(project) {
        const { config: current, t: text } = latest.current;
        if (refuseMissing(project)) return;
        void openProjectInEditor(current, project, text);
      },
      copyPath(project) {
        writeClipboard(project.path).then(
          () => toast.success(latest.current.t("copied")),
          (error: unknown) => toast.error(latest.current.t("copyFailed", { error: errorMessage(error) })),
        );
      },
      reveal(project) {
        openPath(project.path).catch((error: unknown) =>
          toast.error(latest.current.t("openPathFailed", { error: errorMessage(error) })),
        );
      },
      openUrl(project) {
        // The entry shows for any stored address; one of blanks has nowhere to go.
        if (!hasUrl(project) || isBlankText(project.url)) return;
        openUrl(project.url).catch((error: unknown) =>
          toast.error(latest.current.t("openUrlFailed", { error: errorMessage(error) })),
        );
      },
      edit(project) {
        latest.current.onEdit(project);
      },
      openMenu(request) {
        latest.current.onOpenMenu(request);
      },
      openTerminal(project) {
        const { config: current, t: text } = latest.current;
        if (refuseMissing(project)) return;
        void openProjectTerminal(current, project, text);
      },
      togglePin(project) {
        // A failed save has been reported by the configuration layer.
        latest.current.onTogglePin(project).catch(() => {});
      },
      remove(project) {
        const { t: text, onDelete } = latest.current;
        if (!confirmAction(text("confirmDeleteProject"))) return false;
        onDelete(project).then(
          () => toast.success(latest.current.t("projectDeleted")),
          // The configuration layer has said why the save failed.
          () => {},
        );
        return true;
      },
    };
  }, [latest]);
}
