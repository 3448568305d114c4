import { describeError } from "@/i18n/coreErrors";
import { useCallback, useEffect, useMemo, useState } from "react";
import { AgentServerPanel } from "@/agent/AgentServerPanel";
import { Board } from "@/board/Board";
import { DragProvider } from "@/board/DragProvider";
import { CategoryControls, type CategoryMenu } from "@/categories/CategoryControls";
import { QuickLaunchPalette } from "@/palette/QuickLaunchPalette";
import { NewFolderDialog } from "@/new-folder/NewFolderDialog";
import { newProjectDraft } from "@/project-dialog/draft";
import { ProjectDialog } from "@/project-dialog/ProjectDialog";
import type { CreatedFolder } from "@/shell/commands";
import { ImportRepositoriesButton } from "@/repo-import/ImportRepositoriesButton";
import { RepoImportDialog } from "@/repo-import/RepoImportDialog";
import { useRepoImport } from "@/repo-import/useRepoImport";
import { startActivity } from "@/launching/activityStore";
import { AgentCommandQuestion } from "@/launching/AgentCommandQuestion";
import { followAgentCommands } from "@/launching/agentCommandStore";
import { followRuns, togglePanel } from "@/launching/runStore";
import { isDarkMode } from "@/model/appearance";
import type { Run } from "@/model/runs";
import { QuitQuestion } from "@/runs/QuitQuestion";
import { RunPanel } from "@/runs/RunPanel";
import { SettingsDialog } from "@/settings/SettingsDialog";
import { ALL_PROJECTS, selectedCategoryId, type Selection } from "@/model/selection";
import type { Project } from "@/model/types";
import { openRunLog } from "@/shell/runs";
import { homeDir as askHomeDir } from "@/shell/services";
import { toast } from "sonner";
import { createTranslator } from "@/i18n/translate";
import { useApp } from "./context";
import { BoardBoundary, DialogBoundary } from "./ErrorBoundary";
import { projectFromFolder, useFolderDrop } from "./folderDrop";

/** Which project dialog is open, if any. */
export type ProjectDialogState = { mode: "create"; categoryId?: string } | { mode: "edit"; project: Project } | null;

/**
 * The window's composition: the board with the agent server card in its sidebar, the
 * category controls, and the dialogs the board opens, all inside one drag context so cards
 * can be dropped on sidebar rows. Features meet only here.
 */
export function Window() {
  const { config, updateConfig, addProject, updateProject, deleteProject, refresh } = useApp();
  const [selection, setSelection] = useState<Selection>(ALL_PROJECTS);
  const [home, setHome] = useState<string | null>(null);
  const [projectDialog, setProjectDialog] = useState<ProjectDialogState>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [categoryMenu, setCategoryMenu] = useState<CategoryMenu | null>(null);
  const [newFolderOpen, setNewFolderOpen] = useState(false);

  const targetCategoryId = selectedCategoryId(selection, config.categories);
  // While the project dialog is open, a dropped folder is its folder, not a new card.
  useFolderDrop(targetCategoryId, projectDialog === null);
  const repoImport = useRepoImport();

  // Stable callbacks and footer, so opening a dialog or a menu does not render the board again.
  const openNewProject = useCallback((categoryId?: string) => setProjectDialog({ mode: "create", categoryId }), []);
  const openEditProject = useCallback((project: Project) => setProjectDialog({ mode: "edit", project }), []);
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeProjectDialog = useCallback(() => setProjectDialog(null), []);
  const openNewFolder = useCallback(() => setNewFolderOpen(true), []);
  const closeNewFolder = useCallback(() => setNewFolderOpen(false), []);
  // A new folder becomes a card with the dialog's usual defaults, and the dialog opens on it.
  const folderCreated = useCallback(
    async (folder: CreatedFolder) => {
      setNewFolderOpen(false);
      const project: Project = { ...newProjectDraft(), title: folder.name, path: folder.path, ...(targetCategoryId ? { categoryId: targetCategoryId } : {}) };
      try {
        await addProject(project);
      } catch {
        return; // The configuration layer has said why.
      }
      setProjectDialog({ mode: "edit", project });
    },
    [addProject, targetCategoryId],
  );
  const agentCard = useMemo(() => <AgentServerPanel />, []);
  const importAction = useMemo(() => <ImportRepositoriesButton size="sm" onClick={repoImport.choose} />, [repoImport.choose]);
  const emptyImportAction = useMemo(() => <ImportRepositoriesButton onClick={repoImport.choose} />, [repoImport.choose]);

  // The runs of this process, followed for the window's life; Ctrl+` shows and hides their panel
  // (before the terminal in it can take the key).
  useEffect(() => {
    void startActivity();
    const stop = followRuns();
    const stopAgentCommands = followAgentCommands();
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey && !event.altKey && !event.metaKey && (event.code === "Backquote" || event.key === "`")) {
        event.preventDefault();
        event.stopPropagation();
        togglePanel();
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      stop();
      stopAgentCommands();
      document.removeEventListener("keydown", onKey, true);
    };
  }, []);

  const language = config.appearance.language;
  const openLog = useCallback(
    (run: Run) => {
      openRunLog(run.id).catch((error: unknown) => {
        const t = createTranslator(language);
        toast.error(t("openFailed", { error: describeError(error, t) }));
      });
    },
    [language],
  );
  const dark = isDarkMode(config.appearance.colorMode);
  const runPanel = useMemo(() => <RunPanel projects={config.projects} dark={dark} onOpenLog={openLog} />, [config.projects, dark, openLog]);

  useEffect(() => {
    let live = true;
    void askHomeDir().then((path) => {
      if (live) setHome(path);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <DragProvider>
      <BoardBoundary>
      <Board
        config={config}
        homeDir={home}
        selection={selection}
        onSelect={setSelection}
        onSave={updateConfig}
        onNewProject={openNewProject}
        onNewProjectFolder={openNewFolder}
        onEditProject={openEditProject}
        onOpenSettings={openSettings}
        onCategoryMenu={setCategoryMenu}
        sidebarFooter={agentCard}
        headerAction={importAction}
        emptyAction={emptyImportAction}
        drawer={runPanel}
      />
      </BoardBoundary>
      <DialogBoundary area="the category controls" onClose={() => setCategoryMenu(null)}>
        <CategoryControls
          config={config}
          selection={selection}
          onSelect={setSelection}
          menu={categoryMenu}
          onMenuClose={() => setCategoryMenu(null)}
          onSave={updateConfig}
        />
      </DialogBoundary>
      {settingsOpen && (
        <DialogBoundary area="the settings dialog" onClose={closeSettings}>
          <SettingsDialog config={config} onSave={updateConfig} onRefresh={refresh} onClose={closeSettings} />
        </DialogBoundary>
      )}
      {projectDialog && (
        <DialogBoundary key={projectDialog.mode === "edit" ? projectDialog.project.id : "create"} area="the project dialog" onClose={closeProjectDialog}>
          <ProjectDialog
            target={projectDialog}
            config={config}
            homeDir={home}
            addProject={addProject}
            updateProject={updateProject}
            deleteProject={deleteProject}
            onClose={closeProjectDialog}
          />
        </DialogBoundary>
      )}
      {repoImport.root !== null && (
        <DialogBoundary key={repoImport.root} area="the repository import" onClose={repoImport.close}>
        <RepoImportDialog
          key={repoImport.root}
          root={repoImport.root}
          config={config}
          categoryId={targetCategoryId}
          homeDir={home}
          onSave={updateConfig}
          projectFromFolder={projectFromFolder}
          onClose={repoImport.close}
        />
        </DialogBoundary>
      )}
      {newFolderOpen && (
        <DialogBoundary area="the new project folder dialog" onClose={closeNewFolder}>
          <NewFolderDialog homeDir={home} templatesFolder={config.projectTemplatesFolder} onCreated={(folder) => void folderCreated(folder)} onClose={closeNewFolder} />
        </DialogBoundary>
      )}
      <DialogBoundary area="the quit question" onClose={() => {}}>
        <QuitQuestion />
      </DialogBoundary>
      <DialogBoundary area="the agent command question" onClose={() => {}}>
        <AgentCommandQuestion />
      </DialogBoundary>
      <DialogBoundary area="the palette" onClose={() => {}}>
        <QuickLaunchPalette config={config} homeDir={home} onEditProject={openEditProject} />
      </DialogBoundary>
    </DragProvider>
  );
}
