// Launching a project's preset and opening it in its editor, with the toasts that report them:
// one rule for every place that offers them (cards, rows, the palette).
import { describeError } from "@/i18n/coreErrors";
import { toast } from "sonner";
import type { TextKey } from "@/i18n/dictionaries";
import type { Translator } from "@/i18n/translate";
import { presetToLaunch, resolveEditor } from "@/model/projects";
import { PANEL_TERMINAL_KIND } from "@/model/defaults";
import { liveRun, liveRunOfPreset, type Run } from "@/model/runs";
import type { AppConfig, Project } from "@/model/types";
import { errorCode } from "@/shell/bridge";
import { openInEditor, openTerminalAt, runInTerminal } from "@/shell/commands";
import { restartRun, startRun, startShellRun, stopRun } from "@/shell/runs";
import { confirmAction } from "@/shell/services";
import { noteUse, reloadActivity } from "./activityStore";
import { mayRun } from "./agentCommandStore";
import { applyRun, runsSnapshot, setRestarting, showRun } from "./runStore";


/** Where a launch goes: the configured default, or the one the user chose from a menu. */
export type LaunchPlace = "default" | "panel" | "terminal";

/** Asked of the board after every launch or opening: the folder may have gone meanwhile. */
export const FOLDER_CHECK_EVENT = "orvik:check-folders";

export function requestFolderCheck(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(FOLDER_CHECK_EVENT));
}

// Failures that say all there is to say by themselves, shown without "launch failed: ".
const WHOLE_SENTENCES: Readonly<Record<string, TextKey>> = {
  folderMissing: "folderMissing",
  folderNotAbsolute: "folderNotAbsolute",
};

/**
 * Starts something for a project and reports it: the core's failure, or `started` once it
 * started. The folder is looked at again either way. True once it started.
 */
async function startReported(t: Translator, start: () => Promise<unknown>, failure: "launchFailed" | "openFailed", started: string): Promise<boolean> {
  try {
    await start();
  } catch (error) {
    const whole = WHOLE_SENTENCES[errorCode(error)];
    toast.error(whole ? t(whole) : t(failure, { error: describeError(error, t) }));
    return false;
  } finally {
    requestFolderCheck();
  }
  toast.success(started);
  return true;
}

/**
 * Runs `presetId`, or the default preset, in the configured terminal or the run panel; true
 * once it started.
 */
export async function launchProject(
  config: AppConfig,
  project: Project,
  t: Translator,
  presetId?: string,
  place: LaunchPlace = "default",
): Promise<boolean> {
  const preset = presetToLaunch(project, presetId);
  if (!preset) {
    toast.error(t("launchCommandEmpty"));
    return false;
  }
  // A command an agent wrote runs only once the user has read it and said so; if the core
  // cannot note the approval, nothing runs and the user is told why.
  try {
    if (!(await mayRun(project, preset))) return false;
  } catch (error) {
    toast.error(t("launchFailed", { error: describeError(error, t) }));
    return false;
  }
  const inPanel = place === "panel" || (place === "default" && config.terminal.kind === PANEL_TERMINAL_KIND);
  if (inPanel) return runInPanel(project, preset.id, preset.name, t);
  const started = await startReported(t, () => runInTerminal(config.terminal, project.path, preset.command), "launchFailed", t("launched", { name: preset.name }));
  if (started) void noteUse(project.id, "launch");
  return started;
}

/** Opens the project in its own editor, or the default one; true once the editor started. */
export async function openProjectInEditor(config: AppConfig, project: Project, t: Translator): Promise<boolean> {
  const editor = resolveEditor(project, config);
  if (!editor) {
    toast.error(t("editorNotConfigured"));
    return false;
  }
  const opened = await startReported(t, () => openInEditor(editor.command, editor.args, project.path), "openFailed", t("opened", { name: editor.name }));
  if (opened) void noteUse(project.id, "open");
  return opened;
}

async function runInPanel(project: Project, presetId: string, presetName: string, t: Translator): Promise<boolean> {
  // The same preset twice at once is rarely meant: ask whether to start it afresh.
  const live = liveRunOfPreset(runsSnapshot().runs, project.id, presetId);
  if (live && !confirmAction(t("runAlreadyRunning", { name: presetName }))) {
    showRun(live.id);
    return false;
  }
  return startReported(
    t,
    async () => {
      const run = live ? await restartRun(live.id) : await startRun(project.id, presetId);
      applyRun(run);
      showRun(run.id);
      // The core noted the run itself.
      void reloadActivity();
    },
    "launchFailed",
    t("launched", { name: presetName }),
  );
}

/** Stops the project's run that is going, if any; a failure is reported. */
export async function stopProjectRun(project: Project, t: Translator): Promise<void> {
  const live = liveRun(runsSnapshot().runs, project.id);
  if (!live) return;
  try {
    await stopRun(live.id);
  } catch (error) {
    toast.error(t("stopRunFailed", { error: describeError(error, t) }));
  }
}

/** Starts the project's run that is going afresh, as a new run shown in the panel. */
export async function restartProjectRun(project: Project, t: Translator): Promise<void> {
  const live = liveRun(runsSnapshot().runs, project.id);
  if (live) await restartRunOnce(live, t);
}

/**
 * Starts `run`'s preset afresh as a new run shown in the panel, once: the core first waits for
 * the old run to end (up to its stop's grace), and a second ask meanwhile would start the
 * preset twice. A failure is reported.
 */
export async function restartRunOnce(run: Run, t: Translator): Promise<void> {
  if (runsSnapshot().restarting.has(run.id)) return;
  setRestarting(run.id, true);
  try {
    const next = await restartRun(run.id);
    applyRun(next);
    showRun(next.id);
  } catch (error) {
    toast.error(t("launchFailed", { error: describeError(error, t) }));
  } finally {
    setRestarting(run.id, false);
  }
}

/**
 * A shell in the project's folder: the default terminal with the user's shell and no command,
 * or an interactive shell tab when the run panel is the default terminal.
 */
export async function openProjectTerminal(config: AppConfig, project: Project, t: Translator): Promise<boolean> {
  const name = t("openInTerminal");
  if (config.terminal.kind === PANEL_TERMINAL_KIND) {
    return startReported(
      t,
      async () => {
        const run = await startShellRun(project.id);
        applyRun(run);
        showRun(run.id);
      },
      "launchFailed",
      t("launched", { name }),
    );
  }
  return startReported(t, () => openTerminalAt(config.terminal, project.path), "launchFailed", t("launched", { name }));
}
