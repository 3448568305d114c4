import { describeError } from "@/i18n/coreErrors";
import { FolderOpenIcon } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { useTranslation } from "@/i18n/useTranslation";
import { createProjectFolder, listTemplates, type CreatedFolder } from "@/shell/commands";
import { openDialog } from "@/shell/services";

const PARENT_KEY = "orvik:new-folder-parent";
const NO_TEMPLATE = "__none__";


function storedParent(homeDir: string | null): string {
  try {
    return window.localStorage.getItem(PARENT_KEY) ?? homeDir ?? "";
  } catch {
    return homeDir ?? "";
  }
}

export interface NewFolderDialogProps {
  homeDir: string | null;
  /** The templates folder from the settings; null or "" for none. */
  templatesFolder: string | null | undefined;
  /** Called with the new folder once it exists: the window adds its card and opens it. */
  onCreated(folder: CreatedFolder): void;
  onClose(): void;
}

/**
 * A new project folder in one step: a parent (remembered), a name, optionally a Git repository
 * and a template to copy. Nothing is created until the core has checked everything; a name
 * that exists, an unwritable parent or a name with "/" is refused and creates nothing.
 */
export function NewFolderDialog({ homeDir, templatesFolder, onCreated, onClose }: NewFolderDialogProps) {
  const { t } = useTranslation();
  const ids = { parent: useId(), name: useId(), git: useId(), template: useId() };
  const [parent, setParent] = useState(() => storedParent(homeDir));
  const [name, setName] = useState("");
  const [git, setGit] = useState(true);
  const [templates, setTemplates] = useState<string[]>([]);
  const [template, setTemplate] = useState(NO_TEMPLATE);
  const [busy, setBusy] = useState(false);
  // Enter in a field creates too, and a second Enter while the folder is being made would ask
  // for it again (and be told it exists): one creation at a time, known without a render.
  const creating = useRef(false);
  const folder = templatesFolder?.trim() ? templatesFolder : null;

  useEffect(() => {
    if (!folder) return;
    let live = true;
    void listTemplates(folder).then((found) => {
      if (live) setTemplates(found);
    });
    return () => {
      live = false;
    };
  }, [folder]);

  const browse = async () => {
    const chosen = await openDialog({ directory: true, multiple: false }).catch(() => null);
    if (chosen !== null) setParent(chosen);
  };

  const create = async () => {
    if (creating.current) return;
    if (parent.trim() === "") return void toast.error(t("parentFolderRequired"));
    if (name.trim() === "") return void toast.error(t("folderNameRequired"));
    creating.current = true;
    setBusy(true);
    try {
      const created = await createProjectFolder(parent, name, git, folder && template !== NO_TEMPLATE ? `${folder.replace(/\/+$/, "")}/${template}` : null);
      try {
        window.localStorage.setItem(PARENT_KEY, parent);
      } catch {
        // Remembered for this window only.
      }
      toast.success(t("projectFolderCreated", { name: created.name }));
      onCreated(created);
    } catch (error) {
      toast.error(t("createFolderFailed", { error: describeError(error, t) }));
    } finally {
      creating.current = false;
      setBusy(false);
    }
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent aria-describedby={undefined} data-testid="new-folder-dialog" className="w-[min(100vw-3rem,32rem)]">
        <DialogHeader>
          <DialogTitle>{t("newProjectFolderTitle")}</DialogTitle>
        </DialogHeader>
        <DialogBody className="flex flex-col gap-4 pb-5">
          <div className="flex flex-col gap-1.5">
            <label htmlFor={ids.parent} className="text-sm font-medium">
              {t("parentFolder")}
            </label>
            <div className="flex gap-2">
              <Input id={ids.parent} value={parent} spellCheck={false} autoComplete="off" onChange={(event) => setParent(event.target.value)} />
              <Button variant="outline" onClick={() => void browse()}>
                <FolderOpenIcon aria-hidden="true" />
                {t("browse")}
              </Button>
            </div>
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor={ids.name} className="text-sm font-medium">
              {t("folderName")}
            </label>
            <Input
              id={ids.name}
              value={name}
              autoFocus
              spellCheck={false}
              autoComplete="off"
              onChange={(event) => setName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.nativeEvent.isComposing) void create();
              }}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor={ids.template} className="text-sm font-medium">
              {t("template")}
            </label>
            <Select value={template} onValueChange={setTemplate} disabled={!folder}>
              <SelectTrigger id={ids.template}>
                <SelectValue>{template === NO_TEMPLATE ? t("noTemplate") : template}</SelectValue>
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={NO_TEMPLATE}>{t("noTemplate")}</SelectItem>
                {templates.map((entry) => (
                  <SelectItem key={entry} value={entry}>
                    {entry}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            {!folder && <p className="text-xs text-muted-foreground">{t("noTemplatesFolder")}</p>}
          </div>
          <label htmlFor={ids.git} className="flex items-start gap-2.5 text-sm">
            <input id={ids.git} type="checkbox" checked={git} onChange={(event) => setGit(event.target.checked)} className="mt-0.5 size-4 accent-[var(--app-accent)]" />
            <span>
              <span className="font-medium">{t("initGitRepository")}</span>
              <span className="block text-xs text-muted-foreground">{t("initGitHint")}</span>
            </span>
          </label>
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("cancel")}
          </Button>
          <Button variant="accent" disabled={busy} onClick={() => void create()}>
            {t("create")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
