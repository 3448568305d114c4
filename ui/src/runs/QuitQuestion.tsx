import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { useTranslation } from "@/i18n/useTranslation";
import { answerQuit, QUIT_REQUESTED_EVENT, runningCount } from "@/shell/runs";
import { listen } from "@/shell/services";

/**
 * Asked once when the window is closed while runs are alive: stop them and quit, or stay.
 * Closing the window again while this is shown quits anyway (the core stops the runs).
 */
export function QuitQuestion() {
  const { t } = useTranslation();
  const [running, setRunning] = useState<number | null>(null);

  useEffect(
    () =>
      listen(QUIT_REQUESTED_EVENT, (payload) => {
        setRunning(runningCount(payload));
      }),
    [],
  );

  if (running === null) return null;
  const stay = () => {
    setRunning(null);
    void answerQuit(false);
  };
  return (
    <Dialog open onOpenChange={(open) => !open && stay()}>
      <DialogContent aria-describedby={undefined} data-testid="quit-question" hideClose className="w-[min(100vw-3rem,26rem)]">
        <DialogHeader>
          <DialogTitle>{t("runsStillRunning", { count: running })}</DialogTitle>
        </DialogHeader>
        <p className="px-6 pb-5 text-sm text-muted-foreground">{t("runsStillRunningHint")}</p>
        <DialogFooter>
          <Button variant="outline" autoFocus onClick={stay}>
            {t("cancel")}
          </Button>
          <Button
            variant="destructive"
            onClick={() => {
              setRunning(null);
              void answerQuit(true);
            }}
          >
            {t("stopRunsAndQuit")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
