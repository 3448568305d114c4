import { ArchiveRestoreIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import type { Translator } from "@/i18n/translate";
import type { BackupSummary } from "@/shell/commands";

export interface ImportQuestionProps {
  t: Translator;
  /** What the window holds now, all of which the import replaces. */
  current: BackupSummary;
  /** What the chosen backup brings. */
  backup: BackupSummary;
  onConfirm(): void;
  onCancel(): void;
}

/**
 * Asked before an import replaces the whole catalogue: what goes, what comes, and where the
 * replaced catalogue is kept. Cancel is the default answer.
 */
export function ImportQuestion({ t, current, backup, onConfirm, onCancel }: ImportQuestionProps) {
  return (
    <Dialog open onOpenChange={(open) => !open && onCancel()}>
      <DialogContent aria-describedby={undefined} data-testid="import-question" className="w-[min(100vw-3rem,28rem)]">
        <DialogHeader className="flex-row items-center gap-3">
          <span className="flex size-9 shrink-0 items-center justify-center rounded-full bg-app-accent/10 text-app-accent">
            <ArchiveRestoreIcon className="size-5" aria-hidden="true" />
          </span>
          <DialogTitle>{t("importConfirmTitle")}</DialogTitle>
        </DialogHeader>
        <div className="flex flex-col gap-2 px-6 pb-5 text-sm">
          <p className="font-medium">{t("importConfirmReplace", { ...current })}</p>
          <p className="text-muted-foreground">{t("importConfirmBackup", { ...backup })}</p>
          <p className="text-muted-foreground">{t("importConfirmKept")}</p>
        </div>
        <DialogFooter>
          <Button variant="outline" autoFocus onClick={onCancel}>
            {t("cancel")}
          </Button>
          <Button variant="accent" onClick={onConfirm}>
            {t("importConfirm")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
