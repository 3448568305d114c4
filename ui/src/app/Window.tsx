import { useEffect, useState } from "react";
import { AgentServerPanel } from "@/agent/AgentServerPanel";
import { Board } from "@/board/Board";
import { ALL_PROJECTS, selectedCategoryId, type Selection } from "@/model/selection";
import type { Project } from "@/model/types";
import { homeDir as askHomeDir } from "@/shell/services";
import { useApp } from "./context";
import { useFolderDrop } from "./folderDrop";

/** Which project dialog is open, if any. */
export type ProjectDialogState = { mode: "create" } | { mode: "edit"; project: Project } | null;

/**
 * The window's composition: the board with the agent server card in its sidebar, and the
 * dialogs the board opens. Features meet only here.
 */
export function Window() {
  const { config, updateConfig } = useApp();
  const [selection, setSelection] = useState<Selection>(ALL_PROJECTS);
  const [home, setHome] = useState<string | null>(null);
  const [, setProjectDialog] = useState<ProjectDialogState>(null);
  const [, setSettingsOpen] = useState(false);

  useFolderDrop(selectedCategoryId(selection, config.categories));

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
    <>
      <Board
        config={config}
        homeDir={home}
        selection={selection}
        onSelect={setSelection}
        onSave={updateConfig}
        onNewProject={() => setProjectDialog({ mode: "create" })}
        onEditProject={(project) => setProjectDialog({ mode: "edit", project })}
        onOpenSettings={() => setSettingsOpen(true)}
        sidebarFooter={<AgentServerPanel />}
      />
    </>
  );
}
