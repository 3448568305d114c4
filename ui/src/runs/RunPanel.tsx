import { describeError } from "@/i18n/coreErrors";
import {
  BotIcon,
  ChevronDownIcon,
  ChevronUpIcon,
  CopyIcon,
  EraserIcon,
  FileTextIcon,
  RotateCwIcon,
  SquareIcon,
  XIcon,
} from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { toast } from "sonner";
import { IconButton } from "@/components/ui/icon-button";
import { Input } from "@/components/ui/input";
import { RunDot, type RunDotState } from "@/components/ui/run-dot";
import { boardPicture } from "@/icons/picture";
import { ProjectIconTile } from "@/icons/ProjectIcon";
import { useTranslation } from "@/i18n/useTranslation";
import { restartRunOnce } from "@/launching/launch";
import { setPanelOpen, showRun, useRuns } from "@/launching/runStore";
import { cn } from "@/lib/cn";
import { isRunning, type Run } from "@/model/runs";
import type { Project } from "@/model/types";
import { errorMessage } from "@/shell/bridge";
import { forgetRun, stopRun } from "@/shell/runs";
import { writeClipboard } from "@/shell/services";
import { runStateText } from "./runText";
import { TerminalView, type TerminalHandle } from "./TerminalView";

const HEIGHT_KEY = "orvik:run-panel-height";
const DEFAULT_HEIGHT = 300;
const MIN_HEIGHT = 140;

function storedHeight(): number {
  try {
    const value = Number(window.localStorage.getItem(HEIGHT_KEY));
    return Number.isFinite(value) && value >= MIN_HEIGHT ? value : DEFAULT_HEIGHT;
  } catch {
    return DEFAULT_HEIGHT;
  }
}

// Red until the failed run has been looked at, grey after.
function dotState(run: Run, unseen: boolean): RunDotState {
  if (isRunning(run)) return "live";
  return unseen ? "failed" : "ended";
}

// The terminal draws with a real font name, not a style variable.
function monoFont(): string {
  const stack = typeof document === "undefined" ? "" : getComputedStyle(document.documentElement).getPropertyValue("--font-mono").trim();
  return stack || "monospace";
}

export interface RunPanelProps {
  projects: readonly Project[];
  dark: boolean;
  /** Opens the run's log file in the project's editor. */
  onOpenLog(run: Run): void;
}

/**
 * The drawer along the bottom of the main panel: one tab per run with the project's tile, the
 * preset and a state dot, the output in a terminal, and what to do with it. Its height is
 * dragged and remembered; Ctrl+` shows and hides it.
 */
export function RunPanel({ projects, dark, onOpenLog }: RunPanelProps) {
  const { t } = useTranslation();
  const { runs, unseen, panelOpen, activeRunId, restarting } = useRuns();
  const [height, setHeight] = useState(storedHeight);
  const [query, setQuery] = useState("");
  const [now, setNow] = useState(() => Date.now());
  const terminal = useRef<TerminalHandle>(null);
  const active = runs.find((run) => run.id === activeRunId) ?? runs[runs.length - 1];
  const byId = new Map(projects.map((project) => [project.id, project]));
  const anyRunning = runs.some(isRunning);

  // The running time ticks while something runs.
  useEffect(() => {
    if (!panelOpen || !anyRunning) return;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [panelOpen, anyRunning]);

  if (!panelOpen) return null;

  const startDrag = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    const startY = event.clientY;
    const startHeight = height;
    const handle = event.currentTarget;
    handle.setPointerCapture(event.pointerId);
    let latest = startHeight;
    const move = (moved: globalThis.PointerEvent) => {
      const limit = Math.max(MIN_HEIGHT, window.innerHeight * 0.8);
      latest = Math.round(Math.min(limit, Math.max(MIN_HEIGHT, startHeight + startY - moved.clientY)));
      setHeight(latest);
    };
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      try {
        window.localStorage.setItem(HEIGHT_KEY, String(latest));
      } catch {
        // The height lasts as long as the window.
      }
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  };

  const act = async (work: () => Promise<void>, failure: "stopRunFailed" | "launchFailed") => {
    try {
      await work();
    } catch (error) {
      toast.error(t(failure, { error: describeError(error, t) }));
    }
  };
  const stop = (run: Run) => act(() => stopRun(run.id), "stopRunFailed");
  const restart = (run: Run) => restartRunOnce(run, t);
  const close = (run: Run) => act(() => forgetRun(run.id), "stopRunFailed");
  const copy = () =>
    writeClipboard(terminal.current?.text() ?? "").then(
      () => toast.success(t("copied")),
      (error: unknown) => toast.error(t("copyFailed", { error: errorMessage(error) })),
    );
  const find = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (event.shiftKey) terminal.current?.findPrevious(query);
    else terminal.current?.findNext(query);
  };

  return (
    <section
      aria-label={t("runPanel")}
      data-testid="run-panel"
      className="relative flex shrink-0 flex-col border-t border-border bg-card"
      style={{ height }}
    >
      <div
        role="separator"
        aria-orientation="horizontal"
        aria-label={t("runPanel")}
        onPointerDown={startDrag}
        className="absolute inset-x-0 -top-1.5 z-10 h-3 cursor-row-resize"
      />
      <div className="flex min-h-10 items-center gap-1 border-b border-border/70 px-2">
        <div role="tablist" aria-label={t("runPanel")} className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto py-1">
          {runs.map((run) => {
            const project = byId.get(run.projectId);
            const selected = run.id === active?.id;
            return (
              <div
                key={run.id}
                className={cn(
                  "group flex h-8 shrink-0 items-center rounded-md border text-xs transition-colors",
                  selected ? "border-border bg-background text-foreground shadow-xs" : "border-transparent text-muted-foreground hover:bg-muted",
                )}
              >
                <button
                  type="button"
                  role="tab"
                  aria-selected={selected}
                  data-run-id={run.id}
                  title={`${project?.title ?? run.projectId} · ${run.presetName}\n${run.command}`}
                  onClick={() => showRun(run.id)}
                  className="flex h-full items-center gap-1.5 pr-1 pl-1.5 outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
                >
                  <ProjectIconTile picture={boardPicture(project ?? { title: run.projectId })} size={18} />
                  <span className="max-w-40 truncate font-medium">{project?.title ?? run.projectId}</span>
                  <span className="max-w-28 truncate">{run.presetName}</span>
                  {run.startedBy === "agent" && <BotIcon className="size-3.5 text-app-accent" aria-label={t("runStartedByAgent")} />}
                  <RunDot state={dotState(run, unseen.has(run.id))} />
                </button>
                {!isRunning(run) && (
                  <button
                    type="button"
                    aria-label={t("closeRun")}
                    onClick={() => void close(run)}
                    className="mr-1 flex size-5 items-center justify-center rounded opacity-60 hover:bg-muted hover:opacity-100"
                  >
                    <XIcon className="size-3" aria-hidden="true" />
                  </button>
                )}
              </div>
            );
          })}
        </div>
        <IconButton label={t("closeRunPanel")} size="icon-sm" onClick={() => setPanelOpen(false)}>
          <ChevronDownIcon aria-hidden="true" />
        </IconButton>
      </div>
      {active ? (
        <>
          <div className="flex h-9 shrink-0 items-center gap-1.5 border-b border-border/70 px-2 text-xs">
            <span data-testid="run-state" className={cn("min-w-0 flex-1 truncate", active.state === "failed" ? "text-destructive" : "text-muted-foreground")}>
              {runStateText(active, now, t)}
            </span>
            <Input
              value={query}
              onChange={(event) => setQuery(event.target.value)}
              onKeyDown={find}
              placeholder={t("searchOutput")}
              aria-label={t("searchOutput")}
              className="h-7 w-44 text-xs"
            />
            <IconButton label={t("findPrevious")} size="icon-sm" onClick={() => terminal.current?.findPrevious(query)}>
              <ChevronUpIcon aria-hidden="true" />
            </IconButton>
            <IconButton label={t("findNext")} size="icon-sm" onClick={() => terminal.current?.findNext(query)}>
              <ChevronDownIcon aria-hidden="true" />
            </IconButton>
            <IconButton label={t("copyOutput")} size="icon-sm" onClick={() => void copy()}>
              <CopyIcon aria-hidden="true" />
            </IconButton>
            <IconButton label={t("clearOutput")} size="icon-sm" onClick={() => terminal.current?.clear()}>
              <EraserIcon aria-hidden="true" />
            </IconButton>
            <IconButton label={t("openLog")} size="icon-sm" disabled={active.logPath === null} onClick={() => onOpenLog(active)}>
              <FileTextIcon aria-hidden="true" />
            </IconButton>
            {isRunning(active) ? (
              <IconButton label={t("stop")} size="icon-sm" disabled={active.stopping} onClick={() => void stop(active)}>
                <SquareIcon className="fill-current" aria-hidden="true" />
              </IconButton>
            ) : null}
            <IconButton label={t("restart")} size="icon-sm" disabled={restarting.has(active.id)} onClick={() => void restart(active)}>
              <RotateCwIcon aria-hidden="true" />
            </IconButton>
          </div>
          <div className="min-h-0 flex-1" role="tabpanel">
            <TerminalView key={active.id} ref={terminal} runId={active.id} dark={dark} fontFamily={monoFont()} t={t} />
          </div>
        </>
      ) : (
        <p className="flex flex-1 items-center justify-center px-6 text-center text-sm text-muted-foreground">{t("noRuns")}</p>
      )}
    </section>
  );
}
