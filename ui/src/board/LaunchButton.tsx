import type { ProjectRun } from "@/launching/runStore";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { launchButtonState } from "@/model/projects";
import type { Project } from "@/model/types";
import { ChevronDownIcon, PlayIcon, SquareIcon, TriangleAlertIcon } from "./icons";
import type { ProjectActions } from "./useProjectActions";

/**
 * The split launch button: the main part runs the default preset, the chevron offers every
 * preset that has a command. 36 px high on cards, 32 px in list rows.
 */
export function LaunchButton({
  project,
  actions,
  compact = false,
  missing = false,
  run,
}: {
  project: Project;
  actions: ProjectActions;
  compact?: boolean;
  /** The folder is not there: the button shows it, and a click says so instead of launching. */
  missing?: boolean;
  /** While a run of the project goes, the main part stops it. */
  run?: ProjectRun;
}) {
  const { t } = useTranslation();
  const state = launchButtonState(project);
  const label = state.label !== "" ? state.label : t("launch");
  // With nothing to run, the whole button looks as dead as it is, not just dimmed on the accent.
  const runnable = state.enabled || state.menuEnabled;
  const live = run?.live;
  return (
    <div
      data-runnable={runnable}
      title={runnable ? undefined : t("launchCommandEmpty")}
      className={cn(
        "flex min-w-0 flex-1 overflow-hidden rounded-lg",
        runnable ? "bg-app-accent text-white" : "cursor-not-allowed bg-muted text-muted-foreground",
        compact ? "h-8" : "h-9",
      )}
    >
      <button
        type="button"
        disabled={live ? live.stopping : !state.enabled}
        title={missing ? t("folderMissing") : live ? `${live.presetName}: ${live.command}` : presetsTooltip(project)}
        onClick={() => (live ? actions.stop(project) : actions.launch(project))}
        className="flex min-w-0 flex-1 items-center justify-center gap-1.5 px-3 text-[13px] font-medium transition-colors outline-none hover:bg-app-accent-hover focus-visible:ring-2 focus-visible:ring-white/60 focus-visible:ring-inset disabled:cursor-not-allowed disabled:opacity-55 disabled:hover:bg-transparent"
      >
        {live ? (
          <SquareIcon className="size-3 shrink-0 fill-current" aria-hidden="true" />
        ) : missing ? (
          <TriangleAlertIcon className="size-3.5 shrink-0" aria-hidden="true" />
        ) : (
          <PlayIcon className="size-3.5 shrink-0 fill-current" aria-hidden="true" />
        )}
        <span className="truncate">{live ? t("stop") : label}</span>
      </button>
      <span className={cn("my-1.5 w-px shrink-0", runnable ? "bg-app-accent-divider" : "bg-border")} aria-hidden="true" />
      <button
        type="button"
        disabled={!state.menuEnabled}
        aria-label={t("launchOptions")}
        aria-haspopup="menu"
        onClick={(event) => actions.openMenu({ kind: "launch", project, anchor: event.currentTarget, withEdit: false, missing, live: live !== undefined })}
        className="flex w-8 shrink-0 items-center justify-center transition-colors outline-none hover:bg-app-accent-hover focus-visible:ring-2 focus-visible:ring-white/60 focus-visible:ring-inset disabled:cursor-not-allowed disabled:opacity-55 disabled:hover:bg-transparent aria-expanded:bg-app-accent-hover"
      >
        <ChevronDownIcon className="size-4" aria-hidden="true" />
      </button>
    </div>
  );
}

// Every runnable preset with its command, the default first: the name alone can hide anything.
function presetsTooltip(project: Project): string | undefined {
  const presets = project.presets.filter((preset) => preset.command.trim() !== "");
  if (presets.length === 0) return undefined;
  const first = presets.findIndex((preset) => preset.id === project.defaultPresetId);
  const ordered = first > 0 ? [presets[first]!, ...presets.filter((_, index) => index !== first)] : presets;
  return ordered.map((preset) => `${preset.name}: ${preset.command}`).join("\n");
}
