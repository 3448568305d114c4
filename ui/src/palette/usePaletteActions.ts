import { useMemo, useRef } from "react";
import { toast } from "sonner";
import { useTranslation } from "@/i18n/useTranslation";
import { presetToLaunch, resolveEditor } from "@/model/projects";
import type { AppConfig, Project } from "@/model/types";
import { errorMessage, isDesktop } from "@/shell/bridge";
import { filterDirs, openInEditor, runInTerminal } from "@/shell/commands";
import { recordRecentLaunch } from "./recent";

/** Each settles once its outcome has been reported in a toast; none rejects. */
export interface PaletteActions {
  /** Runs the default preset in the configuration's terminal, as a card's launch button does. */
  launch(project: Project): Promise<void>;
  /** Opens the project in its own editor, or the default one, as a card's editor button does. */
  openInEditor(project: Project): Promise<void>;
}

/**
 * Whether the project's folder is there, asked of the core for this one path just before
 * acting. Unknown (the question failed, or the browser preview cannot look) counts as there.
 */
async function folderPresent(path: string): Promise<boolean> {
  if (!isDesktop()) return true;
  try {
    const found = await filterDirs([path]);
    return found.some((folder) => folder.path === path);
  } catch {
    return true;
  }
}

/**
 * What Enter and Ctrl+Enter do in the palette: the board's launch and editor rules with the
 * same toasts, including the refusal to start anything in a folder that is gone. A launch that
 * the core accepted becomes the newest recent launch.
 */
export function usePaletteActions(config: AppConfig): PaletteActions {
  const { t } = useTranslation();
  const latest = useRef({ config, t });
  latest.current = { config, t };

  return useMemo<PaletteActions>(
    () => ({
      async launch(project) {
        if (!(await folderPresent(project.path))) {
          toast.error(latest.current.t("folderMissing"));
          return;
        }
        const preset = presetToLaunch(project);
        if (!preset) {
          toast.error(latest.current.t("launchCommandEmpty"));
          return;
        }
        try {
          await runInTerminal(latest.current.config.terminal, project.path, preset.command);
        } catch (error) {
          toast.error(latest.current.t("launchFailed", { error: errorMessage(error) }));
          return;
        }
        recordRecentLaunch(project.id);
        toast.success(latest.current.t("launched", { name: preset.name }));
      },
      async openInEditor(project) {
        if (!(await folderPresent(project.path))) {
          toast.error(latest.current.t("folderMissing"));
          return;
        }
        const editor = resolveEditor(project, latest.current.config);
        if (!editor) {
          toast.error(latest.current.t("editorNotConfigured"));
          return;
        }
        try {
          await openInEditor(editor.command, editor.args, project.path);
        } catch (error) {
          toast.error(latest.current.t("openFailed", { error: errorMessage(error) }));
          return;
        }
        toast.success(latest.current.t("opened", { name: editor.name }));
      },
    }),
    [],
  );
}
