import { FolderOpenIcon, LayoutGridIcon, MoonIcon, SettingsIcon, SunIcon } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { useTranslation } from "@/i18n/useTranslation";
import { projectRuns, useRuns } from "@/launching/runStore";
import { noteUse, useActivity } from "@/launching/activityStore";
import { pinOrder } from "@/model/activity";
import { isSortOrder, nameRanks, sortProjects, type SortOrder } from "@/model/sorting";
import { toast } from "sonner";
import { DragLockContext } from "./drag";
import { isDarkMode } from "@/model/appearance";
import { removeProject, withColorMode, withPinned } from "@/model/operations";
import { useLatest } from "@/lib/useLatest";
import {
  ALL_PROJECTS,
  countMissing,
  MISSING_FOLDERS,
  RUNNING_PROJECTS,
  selectionSubject,
  sidebarCounts,
  visibleProjects,
  type Selection,
} from "@/model/selection";
import type { AppConfig, Project } from "@/model/types";
import { categoryLabel } from "@/i18n/translate";
import { EmptyCategory, NoProjects, NoSearchResults } from "./EmptyPanels";
import { MainPanel } from "./MainPanel";
import { NewProjectButton } from "./NewProjectButton";
import { ProjectMenu, type MenuRequest } from "./ProjectMenu";
import { ProjectGrid } from "./ProjectGrid";
import { ProjectList } from "./ProjectList";
import { focusBoardSearch, SearchBar, type ViewMode } from "./SearchBar";
import { DragPreview } from "./DragPreview";
import { CategoryNav, Sidebar, type CategoryMenuRequest } from "./Sidebar";
import { useDropHandling } from "./useDropHandling";
import { useFolderHealth } from "./useFolderHealth";
import { GitWatchContext, useGitState } from "./useGitState";
import { boardTitle } from "./title";
import { useProjectActions } from "./useProjectActions";

const VIEW_STORAGE_KEY = "orvik:board-view";
const SORT_STORAGE_KEY = "orvik:board-sort";

function storedSort(): SortOrder {
  try {
    const stored = window.localStorage.getItem(SORT_STORAGE_KEY);
    return isSortOrder(stored) ? stored : "manual";
  } catch {
    return "manual";
  }
}

function storedView(): ViewMode {
  try {
    return window.localStorage.getItem(VIEW_STORAGE_KEY) === "list" ? "list" : "card";
  } catch {
    return "card";
  }
}

function storeView(view: ViewMode) {
  try {
    window.localStorage.setItem(VIEW_STORAGE_KEY, view);
  } catch {
    // Without storage the choice lasts as long as the window.
  }
}

export interface BoardProps {
  config: AppConfig;
  /** The user's home directory, shown as "~" in paths; null when unknown. */
  homeDir: string | null;
  selection: Selection;
  onSelect(selection: Selection): void;
  /** Saves a whole new configuration (see the configuration provider). */
  onSave(next: AppConfig, options?: { silent?: boolean }): Promise<void>;
  /** Opens the dialog for a new project, in `categoryId` when given. */
  onNewProject(categoryId?: string): void;
  /** Opens the dialog that makes a new project folder. */
  onNewProjectFolder?(): void;
  onEditProject(project: Project): void;
  onOpenSettings(): void;
  /** A project's terminal was started from a card or row. */
  onLaunched?(project: Project): void;
  /** A right click in the category list (empty space or a category row). */
  onCategoryMenu?(request: CategoryMenuRequest): void;
  /** The agent server card at the foot of the sidebar. */
  sidebarFooter?: ReactNode;
  /** A further action beside "新建项目" in the header (the repository import). */
  headerAction?: ReactNode;
  /** A further action in the panel of an empty board, beside "新建第一个项目". */
  emptyAction?: ReactNode;
  /** What opens along the bottom of the main panel (the run panel). */
  drawer?: ReactNode;
}

/**
 * The whole window apart from dialogs: the category sidebar and the main panel with its
 * header, search and the projects of the selection as cards or as a list. Search text and
 * view mode live here; the view mode is remembered in the page's local storage, the search
 * starts afresh with every window.
 */
export const Board = memo(function Board({
  config,
  homeDir,
  selection,
  onSelect,
  onSave,
  onNewProject,
  onNewProjectFolder,
  onEditProject,
  onOpenSettings,
  onLaunched,
  onCategoryMenu,
  sidebarFooter,
  headerAction,
  emptyAction,
  drawer,
}: BoardProps) {
  const { language, t } = useTranslation();
  // A drop shows its result at once, while it is being saved: the dropped card stays where it
  // was let go instead of sliding back until the save answers. A failed save clears it, and
  // the stored order shows again.
  const [pending, setPending] = useState<AppConfig | null>(null);
  const shown = pending ?? config;
  const [search, setSearch] = useState("");
  const [view, setView] = useState<ViewMode>(storedView);
  const chooseView = useCallback((next: ViewMode) => {
    setView(next);
    storeView(next);
  }, []);
  const [sort, setSort] = useState<SortOrder>(storedSort);
  const chooseSort = useCallback((next: SortOrder) => {
    setSort(next);
    try {
      window.localStorage.setItem(SORT_STORAGE_KEY, next);
    } catch {
      // The order lasts as long as the window.
    }
  }, []);
  const activity = useActivity();
  const scrollRef = useRef<HTMLDivElement>(null);
  const missing = useFolderHealth(config.projects);
  const folderMissing = useCallback((project: Project) => missing.has(project.path), [missing]);
  const [menu, setMenu] = useState<MenuRequest | null>(null);
  // The same button again closes its menu; another button moves the menu there.
  const toggleMenu = useCallback(
    (request: MenuRequest) => setMenu((open) => (open?.anchor === request.anchor && open.kind === request.kind ? null : request)),
    [],
  );
  const closeMenu = useCallback(() => setMenu(null), []);
  const git = useGitState();
  const gitStates = git.states;
  const gitState = useCallback((project: Project) => gitStates.get(project.path) ?? undefined, [gitStates]);
  const { afterLaunch } = git;
  const launched = useCallback(
    (project: Project) => {
      onLaunched?.(project);
      afterLaunch();
    },
    [onLaunched, afterLaunch],
  );
  // A change made on the board shows at once and is saved behind it. The next change builds on
  // what is shown, so a delete or a pin made while a drop or another pin is still being saved
  // keeps that one instead of saving the catalogue as it was before it.
  const latestShown = useLatest(shown);
  const saveShown = useCallback(
    (next: AppConfig) => {
      setPending(next);
      latestShown.current = next;
      return onSave(next, { silent: true }).finally(() => setPending((current) => (current === next ? null : current)));
    },
    [onSave, latestShown],
  );
  const deleteProject = useCallback((project: Project) => saveShown(removeProject(latestShown.current, project.id)), [saveShown, latestShown]);
  const togglePin = useCallback(async (project: Project) => {
    const pinning = !project.pinned;
    // When it was pinned orders the pinned cards; that lives with the activity, not the catalogue.
    // It is noted when asked for, not once saved, so that pins made while an earlier one is still
    // being saved keep the order they were made in.
    const noted = pinning ? noteUse(project.id, "pin") : Promise.resolve();
    await Promise.all([saveShown(withPinned(latestShown.current, project.id, pinning)), noted]);
  }, [saveShown, latestShown]);
  const actions = useProjectActions(config, onEditProject, folderMissing, toggleMenu, launched, deleteProject, togglePin);
  const dark = isDarkMode(config.appearance.colorMode);

  const runs = useRuns();
  const runsByProject = useMemo(() => projectRuns(runs), [runs]);
  const runOf = useCallback((project: Project) => runsByProject.get(project.id), [runsByProject]);
  const running = useMemo(
    () => new Set([...runsByProject].filter(([, entry]) => entry.live !== undefined).map(([id]) => id)),
    [runsByProject],
  );
  const runningCount = useMemo(() => shown.projects.filter((project) => running.has(project.id)).length, [shown.projects, running]);
  const counts = useMemo(() => sidebarCounts(shown.projects), [shown.projects]);
  const missingCount = useMemo(() => countMissing(shown.projects, missing), [shown.projects, missing]);
  // Git answers arrive while cards appear; only the last-commit order has to sort again for them.
  const commitStates = sort === "commit" ? gitStates : null;
  const visible = useMemo(
    () =>
      sortProjects(
        visibleProjects(shown.projects, selection, search, missing, running),
        sort,
        {
          activity,
          language,
          lastCommit: (project) => commitStates?.get(project.path)?.lastCommit,
          names: sort === "name" ? nameRanks(shown.projects, language) : undefined,
        },
        pinOrder(activity),
      ),
    [shown.projects, selection, search, missing, running, sort, activity, language, commitStates],
  );
  // Dragging reorders the stored order, which only the manual order shows.
  const refuseDrag = useCallback(() => toast.info(t("dragOnlyManual"), { id: "drag-only-manual" }), [t]);
  const subject = selectionSubject(selection, shown.categories);

  // A failed save has been reported by the provider.
  useDropHandling(shown, visible, (next) => void saveShown(next).catch(() => {}));

  // Once every folder is back, the row of missing folders goes away and so does its selection.
  useEffect(() => {
    if (selection === MISSING_FOLDERS && missingCount === 0) onSelect(ALL_PROJECTS);
  }, [selection, missingCount, onSelect]);
  // …and once nothing runs, the row of running projects.
  useEffect(() => {
    if (selection === RUNNING_PROJECTS && runningCount === 0) onSelect(ALL_PROJECTS);
  }, [selection, runningCount, onSelect]);

  // "/" goes to the search, from anywhere on the board that is not a text field or a dialog.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "/" || event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) return;
      const target = event.target;
      if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable)) return;
      if (document.querySelector('[role="dialog"], [role="menu"]')) return;
      if (focusBoardSearch()) event.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  // Another category or view starts at its top.
  useLayoutEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [selection, view]);

  const toggleColorMode = () => {
    // A failed save has already been reported; the mode simply stays.
    onSave(withColorMode(config, dark ? "light" : "dark"), { silent: true }).catch(() => {});
  };

  const TitleIcon = selection === ALL_PROJECTS ? LayoutGridIcon : FolderOpenIcon;

  let area: ReactNode;
  if (visible.length === 0) {
    if (search !== "") area = <NoSearchResults />;
    else if (shown.projects.length > 0 && subject.kind === "category") {
      // Other categories have projects: this one is empty, and a project can start here.
      const { category } = subject;
      area = <EmptyCategory name={categoryLabel(language, category)} onCreate={() => onNewProject(category.id)} />;
    } else if (shown.projects.length > 0 && subject.kind === "uncategorized")
      area = <EmptyCategory name={t("uncategorized")} onCreate={() => onNewProject()} />;
    else area = <NoProjects onCreate={() => onNewProject()} extra={emptyAction} />;
  }
  else {
    const collection = { projects: visible, homeDir, actions, folderMissing, gitState, runOf };
    area = view === "card" ? <ProjectGrid {...collection} scrollRef={scrollRef} /> : <ProjectList {...collection} />;
  }

  return (
    <div className="flex h-full flex-col overflow-hidden bg-page text-foreground">
      <div className="flex min-h-0 flex-1 gap-4 px-4 pb-4">
        <Sidebar dark={dark} footer={sidebarFooter}>
          <CategoryNav
            categories={shown.categories}
            counts={counts}
            missingCount={missingCount}
            runningCount={runningCount}
            selection={selection}
            onSelect={onSelect}
            onCategoryMenu={onCategoryMenu}
          />
        </Sidebar>
        <MainPanel
          scrollRef={scrollRef}
          drawer={drawer}
          title={
            <>
              <TitleIcon className="size-[18px] shrink-0 text-app-accent" aria-hidden="true" />
              <h1 className="truncate text-[15px] font-semibold">{boardTitle(language, subject, visible.length)}</h1>
            </>
          }
          actions={
            <>
              {headerAction}
              <NewProjectButton onNewProject={() => onNewProject()} onNewProjectFolder={onNewProjectFolder} />
              <IconButton label={dark ? t("switchToLight") : t("switchToDark")} onClick={toggleColorMode}>
                {dark ? <SunIcon aria-hidden="true" /> : <MoonIcon aria-hidden="true" />}
              </IconButton>
              <IconButton label={t("settings")} onClick={onOpenSettings}>
                <SettingsIcon aria-hidden="true" />
              </IconButton>
            </>
          }
          toolbar={<SearchBar search={search} onSearch={setSearch} view={view} onView={chooseView} sort={sort} onSort={chooseSort} />}
        >
          <DragLockContext.Provider value={sort === "manual" ? null : refuseDrag}>
            <GitWatchContext.Provider value={git.watcher}>{area}</GitWatchContext.Provider>
          </DragLockContext.Provider>
        </MainPanel>
        <DragPreview projects={visible} view={view} homeDir={homeDir} actions={actions} />
        {menu && <ProjectMenu key={`${menu.kind}:${menu.project.id}`} request={menu} actions={actions} onClose={closeMenu} />}
      </div>
    </div>
  );
});
