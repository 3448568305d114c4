import { InfoIcon } from "lucide-react";
import { useState } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { StatusDot } from "@/components/ui/status-dot";
import { useTranslation } from "@/i18n/useTranslation";
import { mcpAvailable, mcpDisplayAddress, mcpDisplayName } from "@/model/mcp";
import type { McpStatus } from "@/model/types";
import { AgentServerDialog } from "./AgentServerDialog";
import { useMcpStatus } from "./useMcpStatus";

export function AgentServerCard({ status, onInfo }: { status: McpStatus | undefined; onInfo(): void }) {
  const { t } = useTranslation();
  const address = mcpDisplayAddress(status);
  return (
    <div
      data-testid="agent-server-card"
      className="flex items-center gap-2 rounded-xl border border-black/[0.06] bg-white/70 p-3 dark:border-white/[0.08] dark:bg-white/[0.03]"
    >
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">{mcpDisplayName(status)}</div>
        <div className="flex min-w-0 items-center gap-1.5">
          <span className="truncate text-[11px] text-muted-foreground" title={address}>
            {address}
          </span>
          <StatusDot available={mcpAvailable(status)} />
        </div>
      </div>
      <IconButton label={t("mcpInfo")} onClick={onInfo} className="text-muted-foreground">
        <InfoIcon aria-hidden="true" />
      </IconButton>
    </div>
  );
}

/** The agent server card at the foot of the sidebar, polling the status, and its dialog. */
export function AgentServerPanel({ fetchStatus }: { fetchStatus?: () => Promise<McpStatus> }) {
  const status = useMcpStatus(fetchStatus);
  const [open, setOpen] = useState(false);
  return (
    <>
      <AgentServerCard status={status} onInfo={() => setOpen(true)} />
      <AgentServerDialog open={open} onOpenChange={setOpen} status={status} />
    </>
  );
}
