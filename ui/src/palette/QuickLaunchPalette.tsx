import { PlayIcon, SearchIcon } from "lucide-react";
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { Dialog, DialogOverlay, DialogPortal, DialogTitle } from "@/components/ui/dialog";
import { RunDot } from "@/components/ui/run-dot";
import { boardPicture } from "@/icons/picture";
import { ProjectIconTile } from "@/icons/ProjectIcon";
import { useTranslation } from "@/i18n/useTranslation";
import { activitySnapshot } from "@/launching/activityStore";
import { useRuns } from "@/launching/runStore";
import { recentLaunches } from "@/model/activity";
import { cn } from "@/lib/cn";
import { useLatest } from "@/lib/useLatest";
import { useWindowedList } from "@/lib/useWindowedList";
import { displayPath, launchButtonState } from "@/model/projects";
import { isRunning } from "@/model/runs";
import type { AppConfig, Project } from "@/model/types";
import { markedPieces, marksInShownPath } from "./marks";
import { createRanker, matchPositions, prepareSome, runningFirst, type RankedProject } from "./rank";
import { usePaletteActions } from "./usePaletteActions";

export interface QuickLaunchPaletteProps {
  config: AppConfig;
  /** The user's home directory, shown as "~" in paths; null when unknown. */
  homeDir: string | null;
  /** Opens the project dialog in edit mode (Alt+Enter). */
  onEditProject(project: Project): void;
}

/**
 * The quick-launch palette: Ctrl+K or Ctrl+P anywhere in the window opens a search over all
 * projects; Enter launches the chosen one, Ctrl+Enter opens it in its editor, Alt+Enter edits
 * it. Nothing of it renders while it is closed.
 */
export const QuickLaunchPalette = memo(function QuickLaunchPalette({ config, homeDir, onEditProject }: QuickLaunchPaletteProps) {
  const [open, setOpen] = useState(false);
  const openRef = useLatest(open);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isPaletteShortcut(event)) return;
      if (openRef.current) {
        // The key that opened the palette closes it again.
        event.preventDefault();
        setOpen(false);
        return;
      }
      if (anotherLayerOpen()) return;
      event.preventDefault();
      setOpen(true);
    };
    // Capturing, so that a focused field or a handler that stops the event cannot keep it.
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [openRef]);

  const close = useCallback(() => setOpen(false), []);
  if (!open) return null;
  return <PaletteDialog config={config} homeDir={homeDir} onEditProject={onEditProject} onClose={close} />;
});

/** Ctrl+K or Ctrl+P, by the letter typed, or by the key's place on layouts without Latin letters. */
export function isPaletteShortcut(event: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "metaKey" | "shiftKey" | "isComposing">): boolean {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.shiftKey || event.isComposing) return false;
  const key = event.key.length === 1 ? event.key.toLowerCase() : "";
  if (key >= "a" && key <= "z") return key === "k" || key === "p";
  return event.code === "KeyK" || event.code === "KeyP";
}

// A dialog, a confirmation or a menu that is open keeps the keyboard; the palette does not
// open over it.
function anotherLayerOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') !== null;
}

const ROW_HEIGHT = 52;
const HEADING_HEIGHT = 30;
const LIST_PADDING = 6;
/** Rows the list shows before it scrolls. */
const VISIBLE_ROWS = 8;
const LIST_HEIGHT = VISIBLE_ROWS * ROW_HEIGHT + 2 * LIST_PADDING;
const OVERSCAN = 3 * ROW_HEIGHT;
// A few milliseconds at a time, between frames, while the palette waits for the first key.
const PREPARE_BUDGET_MS = 4;

// The window colour behind the palette as behind every dialog, but without the blur: at 90 %
// the blur is all but invisible, while without a GPU it makes every frame of the palette, each
// keystroke's, about three times as costly to paint.
const UNBLURRED = { backdropFilter: "none", WebkitBackdropFilter: "none" } as const;

type ListItem = { kind: "heading"; label: string } | { kind: "project"; index: number; entry: RankedProject };

interface Layout {
  items: ListItem[];
  /** Top of each item, and the list's full height as the last entry. */
  tops: number[];
  /** Item of each ranked project. */
  itemOf: number[];
}

type Section = "running" | "recent" | "all";
const sectionOf = (entry: RankedProject): Section => (entry.running ? "running" : entry.recent ? "recent" : "all");

function layoutOf(ranked: readonly RankedProject[], labels: Readonly<Record<Section, string>>): Layout {
  const items: ListItem[] = [];
  const tops: number[] = [];
  const itemOf: number[] = [];
  // Headings only when the list starts with running or recent projects.
  const sections = ranked.length > 0 && sectionOf(ranked[0]!) !== "all";
  let y = LIST_PADDING;
  const push = (item: ListItem, height: number) => {
    items.push(item);
    tops.push(y);
    y += height;
  };
  ranked.forEach((entry, index) => {
    const section = sectionOf(entry);
    const previous = index > 0 ? sectionOf(ranked[index - 1]!) : undefined;
    if (sections && section !== previous) push({ kind: "heading", label: labels[section] }, HEADING_HEIGHT);
    itemOf.push(items.length);
    push({ kind: "project", index, entry }, ROW_HEIGHT);
  });
  tops.push(y + LIST_PADDING);
  return { items, tops, itemOf };
}

interface PaletteDialogProps extends QuickLaunchPaletteProps {
  onClose(): void;
}

function PaletteDialog({ config, homeDir, onEditProject, onClose }: PaletteDialogProps) {
  const { t } = useTranslation();
  const actions = usePaletteActions(config);
  const [query, setQuery] = useState("");
  // The chosen row, by its project: a run starting or ending while the palette is open moves
  // running projects to the top, and a key must still act on the project the user chose.
  const [activeId, setActiveId] = useState<string | undefined>(undefined);
  // The recent launches as the palette opened; launching from it closes it anyway.
  const [recentIds] = useState(() => recentLaunches(activitySnapshot()));
  const [rank] = useState(createRanker);
  const listRef = useRef<HTMLDivElement>(null);
  const pointer = useRef({ x: -1, y: -1 });
  // Where the focus was before the palette took it, to give it back on closing; none when the
  // palette hands over to the project dialog, which takes the focus itself.
  const [returnFocus] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const handingOver = useRef(false);

  const { runs } = useRuns();
  const running = useMemo(() => new Set(runs.filter(isRunning).map((run) => run.projectId)), [runs]);
  const ranked = useMemo(() => runningFirst(rank(config.projects, query, recentIds), running), [rank, config.projects, query, recentIds, running]);
  const layout = useMemo(
    () => layoutOf(ranked, { running: t("running"), recent: t("recentLaunches"), all: t("allProjects") }),
    [ranked, t],
  );
  const chosen = activeId === undefined ? -1 : ranked.findIndex((entry) => entry.project.id === activeId);
  const current = ranked.length === 0 ? -1 : Math.max(chosen, 0);
  const setActive = (index: number) => setActiveId(ranked[index]?.project.id);
  const list = useWindowedList({ scrollRef: listRef, layout: { tops: layout.tops }, overscan: OVERSCAN, fallbackHeight: LIST_HEIGHT });
  const { viewHeight, reveal } = list;

  // Prepare every record for searching in small steps after the palette is on screen.
  useEffect(() => {
    const projects = config.projects;
    let next: number | undefined = 0;
    let timer: ReturnType<typeof setTimeout>;
    const step = () => {
      next = prepareSome(projects, next ?? 0, PREPARE_BUDGET_MS);
      if (next !== undefined) timer = setTimeout(step, 0);
    };
    timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }, [config.projects]);

  // Keep the chosen row in view; a section's first row brings its heading along.
  useLayoutEffect(() => {
    if (current < 0) return;
    const item = layout.itemOf[current]!;
    reveal(item > 0 && layout.items[item - 1]!.kind === "heading" ? item - 1 : item, item);
  }, [current, layout, viewHeight, reveal]);

  const changeQuery = (text: string) => {
    setQuery(text);
    setActiveId(undefined);
    list.scrollToStart();
  };

  const move = (by: number, wrap: boolean) => {
    if (ranked.length === 0) return;
    let next = current + by;
    if (wrap) next = (next + ranked.length) % ranked.length;
    else next = Math.max(0, Math.min(ranked.length - 1, next));
    setActive(next);
  };

  const run = (project: Project, how: "launch" | "editor" | "edit" | "stop" | "terminal") => {
    if (how === "stop" || how === "terminal") {
      onClose();
      void (how === "stop" ? actions.stop(project) : actions.openTerminal(project));
      return;
    }
    if (how === "edit") {
      handingOver.current = true;
      onClose();
      onEditProject(project);
      return;
    }
    onClose();
    if (how === "editor") void actions.openInEditor(project);
    else void actions.launch(project);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    // Keys that confirm an input method's composition belong to it.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    const page = Math.max(1, Math.floor(viewHeight / ROW_HEIGHT) - 1);
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        if (!plain) return;
        event.preventDefault();
        move(event.key === "ArrowDown" ? 1 : -1, true);
        return;
      case "PageDown":
      case "PageUp":
        if (!plain) return;
        event.preventDefault();
        move(event.key === "PageDown" ? page : -page, false);
        return;
      case "Enter": {
        event.preventDefault();
        const project = ranked[current]?.project;
        if (!project || event.metaKey) return;
        if (event.shiftKey) {
          if (event.ctrlKey && !event.altKey) run(project, "terminal");
          else if (!event.ctrlKey && !event.altKey && running.has(project.id)) run(project, "stop");
          return;
        }
        if (event.ctrlKey && !event.altKey) run(project, "editor");
        else if (event.altKey && !event.ctrlKey) run(project, "edit");
        else if (!event.ctrlKey && !event.altKey) run(project, "launch");
        return;
      }
    }
  };

  // Scrolling moves rows under a resting pointer, and the page then reports pointer movement;
  // only a pointer that really moved chooses a row.
  const onRowPointerMove = (event: ReactPointerEvent, index: number) => {
    if (event.clientX === pointer.current.x && event.clientY === pointer.current.y) return;
    pointer.current = { x: event.clientX, y: event.clientY };
    setActive(index);
  };

  const rows = [];
  for (let item = list.start; item < list.end; item += 1) {
    const entry = layout.items[item]!;
    const top = layout.tops[item]!;
    if (entry.kind === "heading") {
      rows.push(
        <div
          key={`heading-${entry.label}`}
          role="presentation"
          className="absolute inset-x-2 flex items-end px-3 pb-1.5 text-[11px] font-medium tracking-wide text-muted-foreground uppercase"
          style={{ top, height: HEADING_HEIGHT }}
        >
          {entry.label}
        </div>,
      );
    } else {
      rows.push(
        <PaletteRow
          key={entry.entry.project.id}
          id={optionId(entry.index)}
          project={entry.entry.project}
          query={query}
          homeDir={homeDir}
          active={entry.index === current}
          running={entry.entry.running === true}
          top={top}
          onPointerMove={(event) => onRowPointerMove(event, entry.index)}
          onClick={() => run(entry.entry.project, "launch")}
        />,
      );
    }
  }

  let empty: string | null = null;
  if (ranked.length === 0) empty = config.projects.length === 0 ? t("noProjects") : t("noSearchResults");

  return (
    <Dialog open onOpenChange={(next) => !next && onClose()}>
      <DialogPortal>
        <DialogOverlay style={UNBLURRED} />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          data-testid="quick-launch"
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            if (!handingOver.current && returnFocus?.isConnected) returnFocus.focus({ preventScroll: true });
          }}
          className="fixed top-[max(1.5rem,calc(50vh-17rem))] left-1/2 z-50 flex max-h-[calc(100vh-3rem)] w-[min(100vw-3rem,40rem)] -translate-x-1/2 flex-col overflow-hidden rounded-xl border border-border bg-background text-foreground shadow-2xl outline-none"
        >
          <DialogTitle className="sr-only">{t("quickLaunch")}</DialogTitle>
          <div className="flex h-14 shrink-0 items-center gap-3 border-b border-border px-4">
            <SearchIcon className="size-[18px] shrink-0 text-muted-foreground" aria-hidden="true" />
            <input
              type="text"
              role="combobox"
              aria-expanded="true"
              aria-controls="quick-launch-list"
              aria-activedescendant={current >= 0 ? optionId(current) : undefined}
              aria-autocomplete="list"
              aria-label={t("quickLaunch")}
              placeholder={t("quickLaunchPlaceholder")}
              spellCheck={false}
              autoComplete="off"
              value={query}
              onChange={(event) => changeQuery(event.target.value)}
              onKeyDown={onKeyDown}
              className="h-full min-w-0 flex-1 bg-transparent text-[15px] outline-none placeholder:text-muted-foreground"
            />
          </div>
          <div
            ref={listRef}
            id="quick-launch-list"
            role="listbox"
            aria-label={t("quickLaunch")}
            data-query={query}
            className="relative min-h-0 overflow-y-auto overscroll-contain"
            style={{ height: empty ? undefined : Math.min(LIST_HEIGHT, list.totalHeight), maxHeight: LIST_HEIGHT }}
          >
            {empty ? (
              <div className="px-4 py-10 text-center text-sm text-muted-foreground">{empty}</div>
            ) : (
              <div style={{ height: list.totalHeight }}>{rows}</div>
            )}
          </div>
          <PaletteHints canStop={running.size > 0} />
        </DialogPrimitive.Content>
      </DialogPortal>
    </Dialog>
  );
}

function optionId(index: number): string {
  return `quick-launch-option-${index}`;
}

interface PaletteRowProps {
  id: string;
  project: Project;
  query: string;
  homeDir: string | null;
  active: boolean;
  /** A run of it is going: the row says so, and offers to stop it. */
  running: boolean;
  top: number;
  onPointerMove(event: ReactPointerEvent): void;
  onClick(): void;
}

const PaletteRow = memo(
  function PaletteRow({ id, project, query, homeDir, active, running, top, onPointerMove, onClick }: PaletteRowProps) {
    const { t } = useTranslation();
    const marks = useMemo(() => matchPositions(project, query), [project, query]);
    const shownPath = displayPath(project.path, homeDir);
    const launch = launchButtonState(project);
    return (
      <div
        id={id}
        role="option"
        aria-selected={active}
        data-project-id={project.id}
        onPointerMove={onPointerMove}
        onClick={onClick}
        className={cn(
          "absolute inset-x-2 flex cursor-pointer items-center gap-3 rounded-lg px-3",
          active ? "bg-app-accent-soft" : "bg-transparent",
        )}
        style={{ top, height: ROW_HEIGHT }}
      >
        <RowTile project={project} />
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm leading-5 font-medium" data-part="title">
            <Marked text={project.title} marks={marks.title} />
          </div>
          <div className="truncate text-xs leading-4 text-muted-foreground" data-part="path">
            <Marked text={shownPath} marks={marksInShownPath(project.path, shownPath, marks.path)} />
          </div>
        </div>
        <span
          className={cn(
            "flex max-w-[10rem] shrink-0 items-center gap-1.5 rounded-md px-2 py-1 text-xs font-medium",
            active ? "text-app-accent" : "text-muted-foreground",
            !launch.enabled && "opacity-50",
          )}
          data-part="preset"
        >
          {running ? (
            <>
              <RunDot state="live" />
              <span className="truncate">{t("running")}</span>
            </>
          ) : (
            <>
              <PlayIcon className="size-3 shrink-0 fill-current" aria-hidden="true" />
              <span className="truncate">{launch.label !== "" ? launch.label : t("launch")}</span>
            </>
          )}
        </span>
      </div>
    );
  },
  (before, after) =>
    before.project === after.project &&
    before.query === after.query &&
    before.homeDir === after.homeDir &&
    before.active === after.active &&
    before.running === after.running &&
    before.top === after.top &&
    before.id === after.id,
);

// The tile depends on the record alone; typing must not draw it again.
const RowTile = memo(function RowTile({ project }: { project: Project }) {
  return <ProjectIconTile picture={boardPicture(project)} size={32} className="rounded-lg" />;
});

// Matched letters take the accent colour alone: a heavier weight would widen them and shift
// the text sideways with every keystroke.
function Marked({ text, marks }: { text: string; marks: readonly number[] }) {
  if (marks.length === 0) return <>{text}</>;
  return (
    <>
      {markedPieces(text, marks).map((piece, index) =>
        piece.marked ? (
          <mark key={index} className="bg-transparent text-app-accent">
            {piece.text}
          </mark>
        ) : (
          piece.text
        ),
      )}
    </>
  );
}

function Key({ children }: { children: string }) {
  return (
    <kbd className="inline-flex h-5 min-w-5 items-center justify-center rounded border border-border bg-background px-1 font-sans text-[11px] leading-none text-foreground/80">
      {children}
    </kbd>
  );
}

function PaletteHints({ canStop }: { canStop: boolean }) {
  const { t } = useTranslation();
  const hints: ReadonlyArray<{ keys: string[]; label: string }> = [
    { keys: ["↑", "↓"], label: t("paletteSelect") },
    { keys: ["↵"], label: t("launch") },
    { keys: ["Ctrl", "↵"], label: t("openInEditor") },
    { keys: ["Alt", "↵"], label: t("editProject") },
    { keys: ["Ctrl", "Shift", "↵"], label: t("openInTerminal") },
    // Only while something runs.
    ...(canStop ? [{ keys: ["Shift", "↵"], label: t("stop") }] : []),
    { keys: ["Esc"], label: t("close") },
  ];
  return (
    <div className="flex shrink-0 flex-wrap items-center gap-x-4 gap-y-1 border-t border-border bg-muted/50 px-4 py-2.5 text-xs text-muted-foreground" data-testid="quick-launch-hints">
      {hints.map((hint) => (
        <span key={hint.label} className="flex items-center gap-1.5">
          <span className="flex items-center gap-0.5">
            {hint.keys.map((key) => (
              <Key key={key}>{key}</Key>
            ))}
          </span>
          {hint.label}
        </span>
      ))}
    </div>
  );
}
