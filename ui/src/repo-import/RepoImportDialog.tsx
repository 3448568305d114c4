import { FolderGit2Icon, FolderSearchIcon, SearchXIcon } from "lucide-react";
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { categoryLabel } from "@/i18n/translate";
import { useTranslation } from "@/i18n/useTranslation";
import { displayPath } from "@/model/projects";
import { findCategory } from "@/model/selection";
import type { AppConfig } from "@/model/types";
import { importCandidates, initiallyChecked, withImportedRepositories, type ImportCandidate, type ProjectFromFolder } from "./plan";
import { useRepoScan, type ScanState } from "./useRepoScan";

export const DEFAULT_SCAN_DEPTH = 4;
const DEPTHS = [1, 2, 3, 4, 5, 6, 8];

export interface RepoImportDialogProps {
  /** The folder the user chose to search. */
  root: string;
  config: AppConfig;
  /** Where the new projects go: the category selected in the sidebar, if any. */
  categoryId: string | undefined;
  homeDir: string | null;
  onSave(next: AppConfig, options?: { silent?: boolean }): Promise<void>;
  projectFromFolder: ProjectFromFolder;
  onClose(): void;
}

/**
 * Searches the chosen folder for Git repositories (in the core, with a progress bar and a way to
 * stop), lists what it found with a checkbox each — folders that are projects already are
 * listed but cannot be checked — and adds the checked ones as projects in one save.
 */
export function RepoImportDialog({ root, config, categoryId, homeDir, onSave, projectFromFolder, onClose }: RepoImportDialogProps) {
  const { language, t } = useTranslation();
  const [depth, setDepth] = useState(DEFAULT_SCAN_DEPTH);
  const { state, cancel } = useRepoScan(root, depth);
  const [saving, setSaving] = useState(false);

  const candidates = useMemo(
    () => (state.phase === "done" ? importCandidates(state.repositories, config.projects) : []),
    [state, config.projects],
  );
  // What the user unchecked survives a reload of the configuration; a new search starts afresh.
  const [checked, setChecked] = useState<{ from: ScanState; paths: Set<string> } | null>(null);
  const checkedPaths = checked?.from === state ? checked.paths : initiallyChecked(candidates);
  const offered = candidates.filter((candidate) => !candidate.existing);
  const chosen = offered.filter((candidate) => checkedPaths.has(candidate.path)).length;

  const category = categoryId === undefined ? undefined : findCategory(config.categories, categoryId);
  const target = category ? categoryLabel(language, category) : t("uncategorized");

  const setPaths = (paths: Set<string>) => setChecked({ from: state, paths });
  const toggle = (path: string, on: boolean) => {
    const next = new Set(checkedPaths);
    if (on) next.add(path);
    else next.delete(path);
    setPaths(next);
  };

  const close = () => {
    cancel();
    onClose();
  };

  const importChecked = async () => {
    const { config: next, count } = withImportedRepositories(config, candidates, checkedPaths, categoryId, projectFromFolder);
    if (count === 0) return;
    setSaving(true);
    try {
      // One save for all of them; the count toast says what the save did.
      await onSave(next, { silent: true });
      toast.success(t("importedProjects", { count }));
      onClose();
    } catch {
      // The failed save has been reported; the list stays for another try.
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent className="w-[min(100vw-3rem,40rem)]" aria-describedby={undefined} data-repo-import="">
        <DialogHeader>
          <DialogTitle>{t("importRepositoriesTitle")}</DialogTitle>
          <DialogDescription className="flex min-w-0 items-center gap-1.5 font-mono text-xs" title={root}>
            <FolderSearchIcon className="size-3.5 shrink-0" aria-hidden="true" />
            <span className="truncate">{displayPath(root, homeDir)}</span>
          </DialogDescription>
        </DialogHeader>
        <DialogBody className="flex flex-col gap-4 pb-5">
          <div className="flex items-center gap-3 text-sm">
            <span id="repo-import-depth" className="text-muted-foreground">
              {t("searchDepth")}
            </span>
            <Select value={String(depth)} onValueChange={(value) => setDepth(Number(value))}>
              <SelectTrigger aria-labelledby="repo-import-depth" className="h-8 w-28">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {DEPTHS.map((value) => (
                  <SelectItem key={value} value={String(value)}>
                    {t("searchDepthLevels", { count: value })}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          {state.phase === "scanning" && <ScanProgress state={state} />}
          {state.phase === "failed" && (
            <p role="alert" className="rounded-lg border border-destructive/30 bg-destructive/5 px-4 py-3 text-sm text-destructive">
              {t("scanFailed", { error: state.error })}
            </p>
          )}
          {state.phase === "done" && candidates.length === 0 && (
            <div className="flex flex-col items-center rounded-xl border border-border bg-muted/30 px-6 py-10 text-center">
              <SearchXIcon className="mb-3 size-7 text-muted-foreground/70" aria-hidden="true" />
              <h3 className="text-sm font-semibold">{t("noRepositoriesFound")}</h3>
              <p className="mt-1.5 max-w-sm text-xs text-muted-foreground">{t("noRepositoriesFoundHint", { count: depth })}</p>
            </div>
          )}
          {state.phase === "done" && candidates.length > 0 && (
            <RepositoryList
              candidates={candidates}
              checked={checkedPaths}
              homeDir={homeDir}
              allChecked={offered.length > 0 && chosen === offered.length}
              onToggle={toggle}
              onToggleAll={(on) => setPaths(on ? new Set(offered.map((candidate) => candidate.path)) : new Set())}
            />
          )}
        </DialogBody>
        <DialogFooter className="justify-between">
          <span className="min-w-0 truncate text-xs text-muted-foreground">{t("importInto", { name: target })}</span>
          <div className="flex shrink-0 items-center gap-2">
            <Button variant="outline" onClick={close}>
              {t("cancel")}
            </Button>
            <Button variant="accent" disabled={state.phase !== "done" || chosen === 0 || saving} onClick={() => void importChecked()}>
              {t("importSelected", { count: chosen })}
            </Button>
          </div>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function ScanProgress({ state }: { state: Extract<ScanState, { phase: "scanning" }> }) {
  const { t } = useTranslation();
  const percent = Math.round(state.progress * 100);
  return (
    <div className="flex flex-col gap-2.5 rounded-xl border border-border bg-muted/30 px-4 py-4" data-scan-progress="">
      <div className="flex items-center justify-between gap-3 text-sm">
        <span className="font-medium">{t("scanningRepositories")}</span>
        <span className="text-xs text-muted-foreground tabular-nums">{percent}%</span>
      </div>
      <div
        role="progressbar"
        aria-label={t("scanningRepositories")}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        className="h-2 overflow-hidden rounded-full bg-muted"
      >
        <div className="h-full rounded-full bg-app-accent transition-[width] duration-150" style={{ width: `${Math.max(percent, 2)}%` }} />
      </div>
      <div className="flex justify-between gap-3 text-xs text-muted-foreground tabular-nums">
        <span>{t("scanFolders", { count: state.folders })}</span>
        <span>{t("scanFound", { count: state.found })}</span>
      </div>
    </div>
  );
}

function RepositoryList({
  candidates,
  checked,
  homeDir,
  allChecked,
  onToggle,
  onToggleAll,
}: {
  candidates: readonly ImportCandidate[];
  checked: ReadonlySet<string>;
  homeDir: string | null;
  allChecked: boolean;
  onToggle(path: string, on: boolean): void;
  onToggleAll(on: boolean): void;
}) {
  const { t } = useTranslation();
  const anyOffered = candidates.some((candidate) => !candidate.existing);
  return (
    <div className="flex min-h-0 flex-col gap-2">
      <div className="flex items-center justify-between gap-3 px-1 text-sm">
        <span className="font-medium">{t("scanFound", { count: candidates.length })}</span>
        <label className="flex items-center gap-2 text-xs text-muted-foreground select-none">
          <input
            type="checkbox"
            className="size-4 accent-app-accent"
            checked={allChecked}
            disabled={!anyOffered}
            onChange={(event) => onToggleAll(event.target.checked)}
          />
          {t("selectAllRepositories")}
        </label>
      </div>
      <ul className="max-h-80 overflow-y-auto rounded-xl border border-border" aria-label={t("scanFound", { count: candidates.length })}>
        {candidates.map((candidate) => (
          <li key={candidate.path} className="border-b border-border/70 last:border-b-0">
            <label
              className="flex cursor-pointer items-center gap-3 px-3 py-2.5 hover:bg-muted/40 has-disabled:cursor-default has-disabled:hover:bg-transparent"
              data-repository={candidate.path}
            >
              <input
                type="checkbox"
                className="size-4 shrink-0 accent-app-accent"
                checked={!candidate.existing && checked.has(candidate.path)}
                disabled={candidate.existing}
                onChange={(event) => onToggle(candidate.path, event.target.checked)}
              />
              <FolderGit2Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-medium">{candidate.name}</span>
                <span className="truncate text-xs text-muted-foreground" title={candidate.path}>
                  {displayPath(candidate.path, homeDir)}
                </span>
              </span>
              {candidate.existing && (
                <span className="shrink-0 rounded-md bg-muted px-2 py-0.5 text-xs text-muted-foreground">{t("alreadyAdded")}</span>
              )}
            </label>
          </li>
        ))}
      </ul>
    </div>
  );
}
