import { describeError } from "@/i18n/coreErrors";
import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import type { TextKey } from "@/i18n/dictionaries";
import { useTranslation } from "@/i18n/useTranslation";
import { isDarkMode } from "@/model/appearance";
import type { AppConfig, AppearanceConfig } from "@/model/types";
import { isDesktop } from "@/shell/bridge";
import { createTranslator } from "@/i18n/translate";
import { exportConfig, importConfig, inspectBackup, type BackupSummary } from "@/shell/commands";
import { openDialog, saveDialog } from "@/shell/services";
import { appliedConfig, backupFileName, initialDraft, withAppearance, type SettingsDraft } from "./draft";
import { GeneralTab } from "./GeneralTab";
import { ImportQuestion } from "./ImportQuestion";
import { AboutTab, BackupTab, McpTab } from "./InfoTabs";
import { EditorTab, TerminalTab } from "./ProgramTabs";
import { useOpeningRequests, useResolvedCommands } from "./useOpeningRequests";

export const SETTINGS_TABS: ReadonlyArray<{ value: string; labelKey: TextKey }> = [
  { value: "general", labelKey: "general" },
  { value: "editor", labelKey: "editor" },
  { value: "terminal", labelKey: "terminal" },
  { value: "mcp", labelKey: "mcp" },
  { value: "import-export", labelKey: "importExport" },
  { value: "about", labelKey: "about" },
];

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

export interface SettingsDialogProps {
  /** The configuration held by the window, followed while the dialog is open. */
  config: AppConfig;
  /** Saves a whole configuration; rejects (after reporting) when the save fails. */
  onSave(next: AppConfig, options: { silent: boolean }): Promise<void>;
  /** Loads the configuration again from the store. */
  onRefresh(): Promise<void>;
  onClose(): void;
}

/**
 * Editors, terminals, appearance, backups, the agent server's status and the about text. Mounted
 * for each opening: it edits a draft made from the configuration of that moment, shows its own
 * texts in the draft's language, and writes the draft only on apply or save. Closing drops it.
 */
export function SettingsDialog({ config, onSave, onRefresh, onClose }: SettingsDialogProps) {
  const [draft, setDraft] = useState<SettingsDraft>(() => initialDraft(config));
  const [tab, setTab] = useState("general");
  const [busy, setBusy] = useState(false);
  // A backup chosen for import, waiting for the user's answer to what it replaces.
  const [pendingImport, setPendingImport] = useState<{ path: string; backup: BackupSummary } | null>(null);
  const { language, t } = useTranslation(draft.appearance.language);
  const answers = useOpeningRequests();
  const resolved = useResolvedCommands(draft.editors.map((editor) => editor.command));
  const scrollRef = useRef<HTMLDivElement>(null);
  const applied = useMemo(() => appliedConfig(config, draft), [config, draft]);

  useLayoutEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [tab]);

  const changeAppearance = (change: Partial<AppearanceConfig>) => setDraft((current) => withAppearance(current, change));

  const apply = async (): Promise<boolean> => {
    setBusy(true);
    try {
      await onSave(applied, { silent: true });
      toast.success(t("settingsApplied"));
      return true;
    } catch (error) {
      // The window has already shown why the save failed; the draft stays for another try.
      console.error("Failed to apply settings", error);
      return false;
    } finally {
      setBusy(false);
    }
  };

  const save = async () => {
    if (await apply()) onClose();
  };

  const exportBackup = async () => {
    setBusy(true);
    try {
      const name = backupFileName(new Date());
      // The browser preview has no file dialog; the export itself then says why it cannot run.
      const path = isDesktop() ? await saveDialog({ defaultPath: name, filters: JSON_FILTER }) : name;
      if (path === null) return;
      await exportConfig(path);
      toast.success(t("configExported"));
    } catch (error) {
      toast.error(t("exportFailed", { error: describeError(error, t) }));
    } finally {
      setBusy(false);
    }
  };

  const importFailed = (error: unknown) =>
    toast.error(t("importFailed", { error: describeError(error, t) }));

  // First the file is read and checked, and nothing changes; the import itself waits for the
  // user's answer to what it would replace.
  const chooseBackup = async () => {
    setBusy(true);
    try {
      const path = isDesktop() ? await openDialog({ directory: false, multiple: false, filters: JSON_FILTER }) : "";
      if (path !== null) setPendingImport({ path, backup: await inspectBackup(path) });
    } catch (error) {
      importFailed(error);
    } finally {
      setBusy(false);
    }
  };

  const importBackup = async (path: string) => {
    setPendingImport(null);
    setBusy(true);
    let imported;
    try {
      imported = await importConfig(path);
    } catch (error) {
      importFailed(error);
      setBusy(false);
      return;
    }
    // The imported file replaces everything, so the draft made from the old one is dropped;
    // the toast speaks the language the imported configuration chose.
    await onRefresh();
    const language = imported && typeof imported === "object" ? imported.appearance?.language : undefined;
    toast.success(createTranslator(language ?? draft.appearance.language)("configImported"));
    onClose();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent aria-describedby={undefined} className="h-[min(100vh-3rem,42rem)] w-[min(100vw-3rem,52rem)]">
        <DialogHeader className="pb-4">
          <DialogTitle>{t("settings")}</DialogTitle>
        </DialogHeader>
        <Tabs value={tab} onValueChange={setTab} className="flex min-h-0 flex-1 flex-col">
          <div className="px-6 pb-4">
            <TabsList className="mx-auto grid h-10 w-full max-w-[38rem] grid-cols-6">
              {SETTINGS_TABS.map((entry) => (
                <TabsTrigger key={entry.value} value={entry.value} className="min-w-0 px-2">
                  <span className="truncate">{t(entry.labelKey)}</span>
                </TabsTrigger>
              ))}
            </TabsList>
          </div>
          <div ref={scrollRef} data-testid="settings-scroll" className="min-h-0 flex-1 overflow-y-auto px-6 pb-6">
            <div className="mx-auto w-full max-w-[38rem]">
              <TabsContent value="general">
                <GeneralTab
                  t={t}
                  language={language}
                  appearance={draft.appearance}
                  families={answers.families}
                  onChange={changeAppearance}
                  templatesFolder={draft.projectTemplatesFolder}
                  onTemplatesFolder={(projectTemplatesFolder) => setDraft((current) => ({ ...current, projectTemplatesFolder }))}
                />
              </TabsContent>
              <TabsContent value="editor">
                <EditorTab t={t} language={language} draft={draft} onChange={setDraft} resolved={resolved} />
              </TabsContent>
              <TabsContent value="terminal">
                <TerminalTab t={t} language={language} draft={draft} onChange={setDraft} systemTerminal={answers.systemTerminal} />
              </TabsContent>
              <TabsContent value="mcp">
                <McpTab
                  t={t}
                  status={answers.status}
                  agentRunsAllowed={draft.agentRunsAllowed}
                  onAgentRunsAllowed={(agentRunsAllowed) => setDraft((current) => ({ ...current, agentRunsAllowed }))}
                />
              </TabsContent>
              <TabsContent value="import-export">
                <BackupTab
                  t={t}
                  projectCount={config.projects.length}
                  editorCount={draft.editors.length}
                  terminalCount={draft.terminals.length}
                  applied={applied}
                  busy={busy}
                  onExport={() => void exportBackup()}
                  onImport={() => void chooseBackup()}
                />
              </TabsContent>
              <TabsContent value="about">
                <AboutTab t={t} version={answers.version} dark={isDarkMode(draft.appearance.colorMode)} />
              </TabsContent>
            </div>
          </div>
        </Tabs>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={() => void apply()}>
            {t("applyChanges")}
          </Button>
          <Button variant="accent" disabled={busy} onClick={() => void save()}>
            {t("save")}
          </Button>
        </DialogFooter>
      </DialogContent>
      {pendingImport && (
        <ImportQuestion
          t={t}
          current={{ projects: config.projects.length, categories: config.categories.length, editors: config.editors.length }}
          backup={pendingImport.backup}
          onConfirm={() => void importBackup(pendingImport.path)}
          onCancel={() => setPendingImport(null)}
        />
      )}
    </Dialog>
  );
}
