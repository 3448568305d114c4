import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { StatusDot } from "@/components/ui/status-dot";
import { useTranslation } from "@/i18n/useTranslation";
import { useEffect, useState } from "react";
import {
  mcpAvailable,
  mcpConfigText,
  mcpDisplayAddress,
  mcpDisplayName,
  mcpErrorText,
  mcpPortTakenByOtherUser,
  mcpStdioConfigText,
} from "@/model/mcp";
import type { McpStatus } from "@/model/types";
import { errorMessage } from "@/shell/bridge";
import { executablePath, writeClipboard } from "@/shell/services";

// The configuration block keeps its dark look in both colour modes, like a terminal.
const CODE_COLORS = { color: "oklch(96.8% .007 247.896)", backgroundColor: "oklch(12.9% .042 264.695)" };

/**
 * How an agent connects: the server's name, address and availability, and the client
 * configuration to copy. It shows the status the card holds, so it follows every new answer.
 */
export function AgentServerDialog({ open, onOpenChange, status }: { open: boolean; onOpenChange(open: boolean): void; status: McpStatus | undefined }) {
  const { t } = useTranslation();
  const text = mcpConfigText(status);
  const available = mcpAvailable(status);
  const problem = status !== undefined && !available ? (mcpErrorText(status) ?? t("mcpUnavailableHint")) : null;
  const [executable, setExecutable] = useState<string | null>(null);
  const stdioText = mcpStdioConfigText(executable);

  useEffect(() => {
    if (!open) return;
    let live = true;
    void executablePath().then((path) => {
      if (live) setExecutable(path);
    });
    return () => {
      live = false;
    };
  }, [open]);

  const copy = (what: string) => {
    writeClipboard(what).then(
      () => toast.success(t("copied")),
      (error: unknown) => toast.error(t("copyFailed", { error: errorMessage(error) })),
    );
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="w-[min(100vw-3rem,38rem)]" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{t("mcpConfigTitle")}</DialogTitle>
        </DialogHeader>
        <DialogBody className="flex flex-col gap-3 pb-5">
          <div className="flex items-center justify-between gap-3 rounded-lg border border-border bg-muted/50 px-3.5 py-3">
            <div className="min-w-0">
              <div className="truncate text-sm font-medium">{mcpDisplayName(status)}</div>
              <div className="truncate text-xs text-muted-foreground">
                {t("mcpAddress")}: {mcpDisplayAddress(status)}
              </div>
            </div>
            <StatusDot available={available} />
          </div>
          {mcpPortTakenByOtherUser(status) ? (
            <p data-testid="mcp-port-warning" role="alert" className="rounded-lg border border-amber-500/40 bg-amber-500/10 px-3.5 py-2.5 text-xs text-amber-800 dark:text-amber-300">
              {t("mcpPortTakenByOtherUser", { address: mcpDisplayAddress(status) })}
            </p>
          ) : null}
          <div className="flex items-center justify-between gap-2">
            <h3 className="text-sm font-medium">{t("mcpHttpTitle")}</h3>
          </div>
          <pre
            data-testid="mcp-config-text"
            className="max-h-[14rem] overflow-auto rounded-lg p-4 font-mono text-xs leading-5 whitespace-pre select-text"
            style={CODE_COLORS}
          >
            {text}
          </pre>
          <div className="flex items-center justify-between gap-2 pt-1">
            <h3 className="text-sm font-medium">{t("mcpStdioTitle")}</h3>
            <Button variant="outline" size="sm" aria-label={`${t("copy")} ${t("mcpStdioTitle")}`} onClick={() => copy(stdioText)}>
              {t("copy")}
            </Button>
          </div>
          <pre
            data-testid="mcp-stdio-config-text"
            className="max-h-[10rem] overflow-auto rounded-lg p-4 font-mono text-xs leading-5 whitespace-pre select-text"
            style={CODE_COLORS}
          >
            {stdioText}
          </pre>
          <p className="text-xs text-muted-foreground">{t("mcpStdioHint")}</p>
        </DialogBody>
        <DialogFooter className="justify-between">
          <p className="min-w-0 flex-1 truncate text-sm text-red-600 dark:text-red-400" title={problem ?? undefined}>
            {problem}
          </p>
          <Button onClick={() => copy(text)}>{t("copy")}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
