import { describeError } from "@/i18n/coreErrors";
import { PlusIcon, StarIcon, Trash2Icon } from "lucide-react";
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { IconButton } from "@/components/ui/icon-button";
import { Input } from "@/components/ui/input";
import type { Translator } from "@/i18n/translate";
import { cn } from "@/lib/cn";
import { openDialog, readDesktopEntry } from "@/shell/services";
import type { ChosenExecutable } from "./draft";
import { chosenExecutable, isDesktopEntryPath } from "./executables";

/**
 * Asks the user for a program through the native open dialog. Null when the dialog is
 * cancelled; a .desktop file is read for the application it stands for.
 */
export async function pickExecutable(): Promise<ChosenExecutable | null> {
  const path = await openDialog({ directory: false, multiple: false });
  if (path === null) return null;
  const entry = isDesktopEntryPath(path) ? await readDesktopEntry(path) : null;
  return chosenExecutable(path, entry);
}

export function SectionHeading({ title, action }: { title: string; action?: ReactNode }) {
  return (
    <div className="flex min-h-8 items-center justify-between gap-3">
      <h3 className="text-sm font-semibold">{title}</h3>
      {action}
    </div>
  );
}

export interface ExecutableRow {
  id: string;
  name: string;
  subtitle: string;
  isDefault: boolean;
  /** Whether the row can be pointed at another program and removed. */
  editable: boolean;
}

export interface ExecutableListProps {
  t: Translator;
  title: string;
  placeholder: string;
  starLabel: string;
  deleteLabel: string;
  rows: ExecutableRow[];
  onAdd(chosen: ChosenExecutable): void;
  onChoose(id: string, chosen: ChosenExecutable): void;
  onDelete(id: string): void;
  onMakeDefault(id: string): void;
}

/** The editor or terminal list: an add row on request, then one row per program. */
export function ExecutableList({ t, title, placeholder, starLabel, deleteLabel, rows, onAdd, onChoose, onDelete, onMakeDefault }: ExecutableListProps) {
  const [adding, setAdding] = useState(false);

  // A failed dialog or an unreadable application file is reported; a cancelled one is not.
  const choose = async (apply: (chosen: ChosenExecutable) => void) => {
    try {
      const chosen = await pickExecutable();
      if (chosen) apply(chosen);
    } catch (error) {
      toast.error(t("selectExecutableFailed", { error: describeError(error, t) }));
    }
  };

  const chooseNew = () =>
    choose((chosen) => {
      onAdd(chosen);
      setAdding(false);
    });

  return (
    <section className="flex flex-col gap-3">
      <SectionHeading
        title={title}
        action={
          <Button variant="outline" size="sm" onClick={() => setAdding(true)}>
            <PlusIcon aria-hidden="true" />
            {t("add")}
          </Button>
        }
      />
      <ul className="divide-y divide-border overflow-hidden rounded-lg border border-border">
        {adding && (
          <li data-testid="add-row" className="flex min-h-16 items-center gap-3 bg-muted/40 px-3 py-2 dark:bg-white/[0.03]">
            <span className="shrink-0 text-sm font-medium">{t("addNew")}</span>
            <Input
              readOnly
              aria-label={placeholder}
              placeholder={placeholder}
              className="h-8 cursor-pointer"
              onClick={() => void chooseNew()}
            />
            <Button variant="outline" size="sm" onClick={() => void chooseNew()}>
              {t("choose")}
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setAdding(false)}>
              {t("cancel")}
            </Button>
          </li>
        )}
        {rows.map((row) => (
          <li key={row.id} data-testid="program-row" className="flex min-h-16 items-center gap-3 px-3 py-2">
            <IconButton label={starLabel} aria-pressed={row.isDefault} onClick={() => onMakeDefault(row.id)}>
              <StarIcon
                aria-hidden="true"
                className={cn(row.isDefault ? "fill-yellow-400 text-yellow-400" : "text-muted-foreground/50")}
              />
            </IconButton>
            <div className="min-w-0 flex-1">
              <div className="truncate text-sm font-medium" title={row.name}>
                {row.name}
              </div>
              <div className="truncate text-xs text-muted-foreground" title={row.subtitle}>
                {row.subtitle}
              </div>
            </div>
            {row.editable && (
              <>
                <Button variant="outline" size="sm" onClick={() => void choose((chosen) => onChoose(row.id, chosen))}>
                  {t("choose")}
                </Button>
                <IconButton label={deleteLabel} onClick={() => onDelete(row.id)} className="text-destructive hover:text-destructive">
                  <Trash2Icon aria-hidden="true" />
                </IconButton>
              </>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
