import { PencilIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useState, type FormEvent } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/components/ui/menu";
import { useTranslation } from "@/i18n/useTranslation";
import { addCategory, categoryNameFrom, removeCategory, renameCategory } from "@/model/categories";
import { newId } from "@/model/ids";
import { ALL_PROJECTS, type Selection } from "@/model/selection";
import type { AppConfig } from "@/model/types";

/** Where the category list was right-clicked: empty space, or a category row. */
export type CategoryMenu = { kind: "blank"; x: number; y: number } | { kind: "category"; categoryId: string; x: number; y: number };

type NameDialog = { kind: "create"; name: string } | { kind: "rename"; categoryId: string; name: string };

export interface CategoryControlsProps {
  config: AppConfig;
  selection: Selection;
  onSelect(selection: Selection): void;
  /** The open context menu, if any; cleared through `onMenuClose`. */
  menu: CategoryMenu | null;
  onMenuClose(): void;
  onSave(next: AppConfig): Promise<void>;
}

/**
 * Managing categories: the context menu of the category list and the dialogs it opens to
 * create, rename and delete a category. Each change is one saved configuration.
 */
export function CategoryControls({ config, selection, onSelect, menu, onMenuClose, onSave }: CategoryControlsProps) {
  const { t } = useTranslation();
  const [nameDialog, setNameDialog] = useState<NameDialog | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);

  const openCreate = () => setNameDialog({ kind: "create", name: t("categoryDefaultName", { count: config.categories.length + 1 }) });
  const openRename = (categoryId: string) => {
    const category = config.categories.find((entry) => entry.id === categoryId);
    // The stored name, not its translated label: that is what the user edits.
    if (category) setNameDialog({ kind: "rename", categoryId, name: category.name });
  };

  const saveName = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!nameDialog) return;
    const name = categoryNameFrom(nameDialog.name);
    if (name === null) return;
    try {
      if (nameDialog.kind === "create") {
        const id = newId();
        await onSave(addCategory(config, { id, name }));
        onSelect(id);
      } else {
        await onSave(renameCategory(config, nameDialog.categoryId, name));
      }
      setNameDialog(null);
    } catch {
      // Reported by the save; the dialog stays as it was.
    }
  };

  const confirmDelete = async () => {
    if (!pendingDelete) return;
    try {
      await onSave(removeCategory(config, pendingDelete));
      if (selection === pendingDelete) onSelect(ALL_PROJECTS);
      setPendingDelete(null);
    } catch {
      // Reported by the save; the dialog stays open.
    }
  };

  return (
    <>
      {menu && (
        <DropdownMenu open onOpenChange={(open) => !open && onMenuClose()} modal={false}>
          <DropdownMenuTrigger asChild>
            <span aria-hidden="true" className="pointer-events-none fixed size-0" style={{ left: menu.x, top: menu.y }} />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start" side="bottom" sideOffset={2} className="min-w-[9rem]" data-testid="category-menu">
            {menu.kind === "blank" ? (
              <DropdownMenuItem onSelect={openCreate}>
                <PlusIcon aria-hidden="true" />
                {t("newCategory")}
              </DropdownMenuItem>
            ) : (
              <>
                <DropdownMenuItem onSelect={() => openRename(menu.categoryId)}>
                  <PencilIcon aria-hidden="true" />
                  {t("rename")}
                </DropdownMenuItem>
                <DropdownMenuItem variant="destructive" onSelect={() => setPendingDelete(menu.categoryId)}>
                  <Trash2Icon aria-hidden="true" />
                  {t("delete")}
                </DropdownMenuItem>
              </>
            )}
          </DropdownMenuContent>
        </DropdownMenu>
      )}

      <Dialog open={nameDialog !== null} onOpenChange={(open) => !open && setNameDialog(null)}>
        <DialogContent className="w-[min(100vw-3rem,28rem)]" aria-describedby={undefined}>
          <form onSubmit={saveName}>
            <DialogHeader>
              <DialogTitle>{nameDialog?.kind === "rename" ? t("renameCategory") : t("newCategory")}</DialogTitle>
            </DialogHeader>
            <DialogBody className="pb-5">
              <Input
                autoFocus
                aria-label={nameDialog?.kind === "rename" ? t("renameCategory") : t("newCategory")}
                value={nameDialog?.name ?? ""}
                onChange={(event) => setNameDialog((dialog) => (dialog ? { ...dialog, name: event.target.value } : dialog))}
                onFocus={(event) => event.target.select()}
              />
            </DialogBody>
            <DialogFooter>
              <Button variant="outline" onClick={() => setNameDialog(null)}>
                {t("cancel")}
              </Button>
              <Button type="submit" variant="accent">
                {t("save")}
              </Button>
            </DialogFooter>
          </form>
        </DialogContent>
      </Dialog>

      <Dialog open={pendingDelete !== null} onOpenChange={(open) => !open && setPendingDelete(null)}>
        <DialogContent className="w-[min(100vw-3rem,28rem)]">
          <DialogHeader>
            <DialogTitle>{t("deleteCategory")}</DialogTitle>
            <DialogDescription className="pt-1">{t("deleteCategoryHint")}</DialogDescription>
          </DialogHeader>
          <DialogFooter className="mt-3">
            <Button variant="outline" onClick={() => setPendingDelete(null)}>
              {t("cancel")}
            </Button>
            <Button variant="destructive" onClick={() => void confirmDelete()}>
              {t("delete")}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
