import { useMemo } from "react";
import { useTranslation } from "@/i18n/useTranslation";
import { launchProject, openProjectInEditor, openProjectTerminal, stopProjectRun } from "@/launching/launch";
import { useLatest } from "@/lib/useLatest";
import type { AppConfig, Project } from "@/model/types";

/** Each settles once its outcome has been reported in a toast; none rejects. */
export interface PaletteActions {
  /** Runs the default preset in the configuration's terminal, as a card's launch button does. */
  launch(project: Project): Promise<void>;
  /** Opens the project in its own editor, or the default one, as a card's editor button does. */
  openInEditor(project: Project): Promise<void>;
  /** Stops the project's run that is going, as a card's Stop button does. */
  stop(project: Project): Promise<void>;
  /** A shell in the project's folder, as a card's "open in terminal" does. */
  openTerminal(project: Project): Promise<void>;
}

/**
 * What Enter and Ctrl+Enter do in the palette: the board's launch and editor rules with the
 * same toasts, including the refusal to start anything in a folder that is gone. A launch that
 * the core accepted becomes the newest recent launch.
 */
export function usePaletteActions(config: AppConfig): PaletteActions {
  const { t } = useTranslation();
  const latest = useLatest({ config, t });

  return useMemo<PaletteActions>(
    () => ({
      async launch(project) {
        // The core refuses a folder that is gone, so nothing starts in one.
        // A launch the core accepted is noted in the activity, where the recent list comes from.
        await launchProject(latest.current.config, project, latest.current.t);
      },
      async openInEditor(project) {
        await openProjectInEditor(latest.current.config, project, latest.current.t);
      },
      async stop(project) {
        await stopProjectRun(project, latest.current.t);
      },
      async openTerminal(project) {
        await openProjectTerminal(latest.current.config, project, latest.current.t);
      },
    }),
    [latest],
  );
}
