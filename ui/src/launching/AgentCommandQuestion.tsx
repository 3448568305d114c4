import { BotIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { useTranslation } from "@/i18n/useTranslation";
import { useAgentCommandQuestion } from "./agentCommandStore";

/**
 * Asked before the first launch of a preset command an agent wrote: the command in full, with
 * Run and Cancel. Cancel is the default, so Enter alone never runs what the user has not read.
 */
export function AgentCommandQuestion() {
  const { t } = useTranslation();
  const question = useAgentCommandQuestion();
  if (!question) return null;
  const { project, preset, answer } = question;
  return (
    <Dialog open onOpenChange={(open) => !open && answer(false)}>
      <DialogContent data-testid="agent-command-question" aria-describedby="agent-command-hint" hideClose className="w-[min(100vw-3rem,34rem)]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <BotIcon className="size-4 shrink-0 text-app-accent" aria-hidden="true" />
            {t("agentCommandQuestion")}
          </DialogTitle>
        </DialogHeader>
        <div className="space-y-3 px-6 pb-5 text-sm">
          <p id="agent-command-hint" className="text-muted-foreground">
            {t("agentCommandQuestionHint", { project: project.title, preset: preset.name })}
          </p>
          <pre data-testid="agent-command" className="max-h-48 overflow-auto rounded-md border border-border bg-muted px-3 py-2 font-mono text-xs break-all whitespace-pre-wrap select-text">
            {preset.command}
          </pre>
        </div>
        <DialogFooter>
          <Button variant="outline" autoFocus onClick={() => answer(false)}>
            {t("cancel")}
          </Button>
          <Button onClick={() => answer(true)}>{t("agentCommandRun")}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
