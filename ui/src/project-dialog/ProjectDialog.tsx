import { describeError } from "@/i18n/coreErrors";
import { FolderOpenIcon } from "lucide-react";
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { ColorSwatches } from "@/color-picker/ColorSwatches";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { categoryLabel } from "@/i18n/translate";
import { useTranslation } from "@/i18n/useTranslation";
import type { IconEntry } from "@/icons/entries";
import { ICON_PALETTE } from "@/icons/palette";
import { dialogPicture } from "@/icons/picture";
import { cn } from "@/lib/cn";
import { isBlankText } from "@/model/projects";
import type { AppConfig, LaunchPreset, Project } from "@/model/types";
import { filterDirs } from "@/shell/commands";
import { confirmAction, droppedPaths, FILE_DROP_EVENT, listen, openDialog } from "@/shell/services";
import {
  categoryChoice,
  categoryValue,
  colorOnCustomOpen,
  draftFromProject,
  editorChoice,
  editorValue,
  folderTitle,
  GLOBAL_EDITOR,
  globalEditorText,
  initialLastCustomColor,
  newProjectDraft,
  NO_CATEGORY,
  projectForSave,
  withCategoryChoice,
  withEditorChoice,
  withPresetAdded,
  withPresetChanged,
  withPresetRemoved,
  withStartAsDefault,
} from "./draft";
import { IconPicker } from "./IconPicker";
import { PresetList } from "./PresetList";

/** What the dialog works on: a new project, or a copy of an existing one. */
export type ProjectDialogTarget = { mode: "create"; categoryId?: string } | { mode: "edit"; project: Project };

export interface ProjectDialogProps {
  target: ProjectDialogTarget;
  /** The configuration as it is now; read for the drop-downs only, never copied into the draft. */
  config: AppConfig;
  /** The user's home folder, for "~" in a typed path; null when unknown. */
  homeDir?: string | null;
  addProject(project: Project): Promise<void>;
  updateProject(project: Project): Promise<void>;
  deleteProject(projectId: string): Promise<void>;
  onClose(): void;
}

/**
 * Creates or edits one project card. Everything happens on a draft built when the dialog
 * opens; a reload of the configuration meanwhile leaves it alone, and only "save" hands the
 * whole record over. Mount it afresh for every opening.
 */
export function ProjectDialog({ target, config, homeDir = null, addProject, updateProject, deleteProject, onClose }: ProjectDialogProps) {
  const { language, t } = useTranslation();
  const editing = target.mode === "edit";
  const [draft, setDraft] = useState<Project>(() => {
    if (target.mode === "edit") return draftFromProject(target.project);
    const fresh = newProjectDraft();
    return target.categoryId === undefined ? fresh : { ...fresh, categoryId: target.categoryId };
  });
  const [lastCustomColor, setLastCustomColor] = useState(() => initialLastCustomColor(draft.iconColor));
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const ids = { title: useId(), description: useId(), path: useId(), category: useId(), editor: useId() };
  const picture = dialogPicture(draft);

  const change = useCallback((update: (draft: Project) => Project) => setDraft(update), []);
  const setField = (field: "title" | "description" | "path", value: string) => change((current) => ({ ...current, [field]: value }));
  const pickIcon = useCallback((entry: IconEntry) => change((current) => ({ ...current, icon: entry.name })), [change]);

  // A chosen folder also names the project when it has no title yet.
  const chooseFolder = useCallback(
    (path: string) =>
      change((current) => ({ ...current, path, title: isBlankText(current.title) ? folderTitle(path) : current.title })),
    [change],
  );

  const browse = async () => {
    try {
      const path = await openDialog({ directory: true, multiple: false });
      if (path !== null) chooseFolder(path);
    } catch (error) {
      toast.error(t("selectPathFailed", { error: describeError(error, t) }));
    }
  };

  // A folder dropped on the window while the dialog is open is the dialog's folder.
  useEffect(
    () =>
      listen(FILE_DROP_EVENT, (payload) => {
        const [first] = droppedPaths(payload);
        if (first === undefined) return;
        void filterDirs([first]).then((folders) => {
          if (folders[0]) chooseFolder(folders[0].path);
          else toast.error(t("invalidFolderDrop"));
        });
      }),
    [chooseFolder, t],
  );

  // One save or delete at a time: a second click on "save" must not add the project twice.
  const runExclusive = async (work: () => Promise<void>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const save = () =>
    runExclusive(async () => {
      const checked = projectForSave(draft, homeDir);
      if (!checked.ok) {
        toast.error(t(checked.error));
        return;
      }
      try {
        await (editing ? updateProject : addProject)(checked.project);
      } catch {
        // The configuration layer has told the user; the draft stays for another try.
        return;
      }
      onClose();
    });

  const remove = () =>
    runExclusive(async () => {
      if (!confirmAction(t("confirmDeleteProject"))) return;
      try {
        await deleteProject(draft.id);
      } catch {
        return;
      }
      toast.success(t("projectDeleted"));
      onClose();
    });

  const categoryChoices = config.categories.map((entry) => ({ value: categoryValue(entry.id), label: categoryLabel(language, entry) }));
  const editorChoices = config.editors.map((entry) => ({ value: editorValue(entry.id), label: entry.name }));

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        aria-describedby={undefined}
        data-testid="project-dialog"
        className="w-[min(100vw-3rem,52rem)] max-h-[min(100vh-3rem,44rem)]"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          titleRef.current?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>{t(editing ? "editProject" : "newProjectDialog")}</DialogTitle>
        </DialogHeader>
        <DialogBody className="flex flex-col gap-5 pt-2 pb-6">
          <div className="flex flex-col items-center gap-4">
            <IconPicker current={picture.icon} color={picture.color} onPick={pickIcon} />
            <ColorSwatches
              presets={ICON_PALETTE}
              value={draft.iconColor ?? ""}
              customStart={colorOnCustomOpen(draft.iconColor ?? "", lastCustomColor)}
              customLabel={t("customIconColor")}
              modal
              className="justify-center"
              data-testid="icon-colors"
              onChange={(iconColor) => change((current) => ({ ...current, iconColor }))}
              onCustomColor={(iconColor) => {
                change((current) => ({ ...current, iconColor }));
                setLastCustomColor(iconColor);
              }}
            />
          </div>

          <div className="mx-auto grid w-full max-w-[38rem] grid-cols-[5rem_minmax(0,1fr)] items-center gap-x-3 gap-y-3">
            <FieldLabel htmlFor={ids.title}>{t("projectTitle")}</FieldLabel>
            <Input
              ref={titleRef}
              id={ids.title}
              value={draft.title}
              placeholder={t("projectTitlePlaceholder")}
              autoComplete="off"
              onChange={(event) => setField("title", event.target.value)}
            />

            <FieldLabel htmlFor={ids.description} className="self-start pt-2">
              {t("projectDescription")}
            </FieldLabel>
            <GrowingTextarea
              id={ids.description}
              value={draft.description ?? ""}
              placeholder={t("projectDescriptionPlaceholder")}
              onChange={(value) => setField("description", value)}
            />

            <FieldLabel htmlFor={ids.path}>{t("projectPath")}</FieldLabel>
            <div className="flex min-w-0 gap-2">
              <Input
                id={ids.path}
                value={draft.path}
                placeholder="/path/to/project"
                spellCheck={false}
                autoComplete="off"
                onChange={(event) => setField("path", event.target.value)}
              />
              <Button variant="outline" onClick={() => void browse()}>
                <FolderOpenIcon aria-hidden="true" />
                {t("browse")}
              </Button>
            </div>

            <FieldLabel htmlFor={ids.category}>{t("projectCategory")}</FieldLabel>
            <ChoiceSelect
              id={ids.category}
              value={categoryChoice(draft, config)}
              first={{ value: NO_CATEGORY, label: t("uncategorized") }}
              choices={categoryChoices}
              onChoose={(value) => change((current) => withCategoryChoice(current, value))}
            />

            <FieldLabel htmlFor={ids.editor}>{t("editor")}</FieldLabel>
            <ChoiceSelect
              id={ids.editor}
              value={editorChoice(draft, config)}
              first={{ value: GLOBAL_EDITOR, label: globalEditorText(config, t) }}
              choices={editorChoices}
              onChoose={(value) => change((current) => withEditorChoice(current, value))}
            />
          </div>

          <div role="separator" className="mx-auto h-px w-full max-w-[38rem] shrink-0 bg-border" />

          <div className="mx-auto w-full max-w-[38rem]">
            <PresetList
              presets={draft.presets}
              defaultPresetId={draft.defaultPresetId}
              onAdd={() => change(withPresetAdded)}
              onChange={(presetId, update: Partial<Pick<LaunchPreset, "name" | "command">>) =>
                change((current) => withPresetChanged(current, presetId, update))
              }
              onRemove={(presetId) => change((current) => withPresetRemoved(current, presetId))}
              onClearStart={() => {
                const start = draft.presets[0];
                if (start) change((current) => withPresetChanged(current, start.id, { command: "" }));
              }}
              onStartAsDefault={() => change(withStartAsDefault)}
            />
          </div>
        </DialogBody>
        <DialogFooter className={cn(editing && "justify-between")}>
          {editing && (
            <Button variant="destructive" disabled={busy} onClick={() => void remove()}>
              {t("delete")}
            </Button>
          )}
          <div className="flex items-center gap-2">
            <Button variant="outline" onClick={onClose}>
              {t("cancel")}
            </Button>
            <Button variant="accent" disabled={busy} onClick={() => void save()}>
              {t("save")}
            </Button>
          </div>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function FieldLabel({ htmlFor, className, children }: { htmlFor: string; className?: string; children: ReactNode }) {
  return (
    <label htmlFor={htmlFor} className={cn("text-sm font-medium text-foreground/85", className)}>
      {children}
    </label>
  );
}

/** Two rows to start with, taller as the text grows; the dialog body scrolls past that. */
function GrowingTextarea({ id, value, placeholder, onChange }: { id: string; value: string; placeholder: string; onChange(value: string): void }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const area = ref.current;
    if (!area) return;
    area.style.height = "auto";
    if (area.scrollHeight > 0) area.style.height = `${area.scrollHeight + (area.offsetHeight - area.clientHeight)}px`;
  }, [value]);
  return (
    <textarea
      ref={ref}
      id={id}
      rows={2}
      value={value}
      placeholder={placeholder}
      onChange={(event) => onChange(event.target.value)}
      className="flex min-h-[3.75rem] w-full min-w-0 resize-none rounded-md border border-input bg-transparent px-3 py-2 text-sm leading-5 shadow-xs outline-none transition-[color,box-shadow] placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 dark:bg-input/30"
    />
  );
}

interface Choice {
  value: string;
  label: string;
}

/**
 * A drop-down of a fixed first entry and one entry per stored item. A value that names no
 * entry (an item no longer there) shows the fixed entry's text.
 */
function ChoiceSelect({ id, value, first, choices, onChoose }: { id: string; value: string; first: Choice; choices: readonly Choice[]; onChoose(value: string): void }) {
  return (
    <Select value={value} onValueChange={onChoose}>
      <SelectTrigger id={id}>
        <SelectValue>{(choices.find((choice) => choice.value === value) ?? first).label}</SelectValue>
      </SelectTrigger>
      <SelectContent>
        <SelectItem value={first.value}>{first.label}</SelectItem>
        {choices.map((choice, index) => (
          // By place as well: two stored items may share an id.
          <SelectItem key={`${index}:${choice.value}`} value={choice.value}>
            {choice.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
