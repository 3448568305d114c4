import { CodeXmlIcon, DownloadIcon, FileTextIcon, FolderIcon, TerminalIcon, UploadIcon, type LucideIcon } from "lucide-react";
import { useMemo } from "react";
import { Button } from "@/components/ui/button";
import { AppLogo } from "@/components/ui/logo";
import { StatusDot } from "@/components/ui/status-dot";
import type { Translator } from "@/i18n/translate";
import { cn } from "@/lib/cn";
import { mcpAvailable, mcpDisplayAddress, mcpDisplayName, mcpErrorText } from "@/model/mcp";
import type { AppConfig, McpStatus } from "@/model/types";
import { configSizeBytes, formatSize } from "./draft";
import { SectionHeading } from "./ExecutableList";

/** The agent server as it answered when the dialog opened. */
export function McpTab({
  t,
  status,
  agentRunsAllowed = false,
  onAgentRunsAllowed,
}: {
  t: Translator;
  status: McpStatus | undefined;
  agentRunsAllowed?: boolean;
  onAgentRunsAllowed?(allowed: boolean): void;
}) {
  const available = mcpAvailable(status);
  const address = mcpDisplayAddress(status);
  const error = mcpErrorText(status);
  return (
    <section className="flex flex-col gap-3">
      <SectionHeading title={t("mcp")} />
      <div data-testid="mcp-status-card" className="rounded-lg border border-border bg-transparent p-3">
        <div className="flex items-center justify-between gap-3">
          <div className="min-w-0">
            <div className="truncate text-sm font-medium">{mcpDisplayName(status)}</div>
            <div className="truncate text-sm text-muted-foreground" title={address}>
              {address}
            </div>
          </div>
          <div className="flex shrink-0 items-center gap-2 text-sm text-muted-foreground">
            {available ? t("mcpAvailable") : t("mcpUnavailable")}
            <StatusDot available={available} />
          </div>
        </div>
        {error !== null && (
          <p data-testid="mcp-status-error" className="mt-2 truncate text-sm text-red-600 dark:text-red-400" title={error}>
            {error}
          </p>
        )}
      </div>
      {onAgentRunsAllowed && (
        <label htmlFor="agent-runs-allowed" className="flex items-start gap-3 rounded-lg border border-border p-3 text-sm">
          <input
            id="agent-runs-allowed"
            type="checkbox"
            checked={agentRunsAllowed}
            onChange={(event) => onAgentRunsAllowed(event.target.checked)}
            className="mt-0.5 size-4 shrink-0 accent-[var(--app-accent)]"
          />
          <span>
            <span className="font-medium">{t("agentRuns")}</span>
            <span className="mt-1 block text-xs leading-5 text-muted-foreground">{t("agentRunsHint")}</span>
          </span>
        </label>
      )}
    </section>
  );
}

// Each card's faint tint from its top-right corner, light and dark. Written out in full so the
// style sheet holds every one of them.
const TINTS = {
  projects: "[--stat-tint:rgba(37,99,235,0.14)] dark:[--stat-tint:rgba(37,99,235,0.16)]",
  editors: "[--stat-tint:rgba(0,183,244,0.14)] dark:[--stat-tint:rgba(0,183,244,0.15)]",
  terminals: "[--stat-tint:rgba(52,211,153,0.14)] dark:[--stat-tint:rgba(52,211,153,0.14)]",
  size: "[--stat-tint:rgba(245,158,11,0.16)] dark:[--stat-tint:rgba(245,158,11,0.14)]",
} as const;

function StatCard({ title, icon: Icon, value, unit, tint }: { title: string; icon: LucideIcon; value: string; unit: string; tint: keyof typeof TINTS }) {
  return (
    <div
      data-testid={`stat-${tint}`}
      className={cn("flex min-h-24 flex-col justify-between rounded-lg border border-border bg-card p-4", TINTS[tint])}
      style={{ backgroundImage: "radial-gradient(circle at 100% 0%, var(--stat-tint), transparent 70%)" }}
    >
      <div className="flex items-center justify-between gap-2">
        <span className="text-xs text-muted-foreground">{title}</span>
        <Icon className="size-4 text-muted-foreground" aria-hidden="true" />
      </div>
      <div className="flex items-baseline gap-1">
        <span data-testid="stat-value" className="text-2xl font-semibold tabular-nums">
          {value}
        </span>
        <span data-testid="stat-unit" className="text-xs text-muted-foreground">
          {unit}
        </span>
      </div>
    </div>
  );
}

export interface BackupTabProps {
  t: Translator;
  projectCount: number;
  editorCount: number;
  terminalCount: number;
  /** What applying would write now; its size is measured only while this tab is shown. */
  applied: AppConfig;
  busy: boolean;
  onExport(): void;
  onImport(): void;
}

export function BackupTab({ t, projectCount, editorCount, terminalCount, applied, busy, onExport, onImport }: BackupTabProps) {
  const size = useMemo(() => formatSize(configSizeBytes(applied)), [applied]);
  return (
    <section className="flex flex-col gap-3">
      <SectionHeading title={t("config")} />
      <div className="grid grid-cols-2 gap-3">
        <StatCard title={t("dataProjectsTitle")} icon={FolderIcon} value={String(projectCount)} unit={t("dataCountUnit")} tint="projects" />
        <StatCard title={t("dataEditorsTitle")} icon={CodeXmlIcon} value={String(editorCount)} unit={t("dataCountUnit")} tint="editors" />
        <StatCard title={t("dataTerminalsTitle")} icon={TerminalIcon} value={String(terminalCount)} unit={t("dataCountUnit")} tint="terminals" />
        <StatCard title={t("dataConfigSizeTitle")} icon={FileTextIcon} value={size.value} unit={size.unit} tint="size" />
      </div>
      <div className="flex justify-end gap-2 pt-1">
        <Button variant="outline" size="sm" disabled={busy} onClick={onExport}>
          <UploadIcon aria-hidden="true" />
          {t("export")}
        </Button>
        <Button variant="outline" size="sm" disabled={busy} onClick={onImport}>
          <DownloadIcon aria-hidden="true" />
          {t("import")}
        </Button>
      </div>
    </section>
  );
}

export function AboutTab({ t, version, dark }: { t: Translator; version: string; dark: boolean }) {
  return (
    <section className="flex flex-col items-center gap-3 py-4 text-center">
      <AppLogo variant={dark ? "dark" : "light"} size={80} className="rounded-2xl shadow-sm" />
      <h3 className="mt-1 text-lg font-semibold">
        {"Orvik "}
        {t("aboutVersion", { version })}
      </h3>
      <p className="text-xs text-muted-foreground">{t("aboutCopyright")}</p>
      <p className="max-w-[34rem] text-sm leading-relaxed text-muted-foreground">{t("aboutText")}</p>
      <p className="max-w-[34rem] text-sm leading-relaxed text-muted-foreground">{t("aboutMcpText")}</p>
    </section>
  );
}
