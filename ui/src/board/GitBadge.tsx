import { memo } from "react";
import { useTranslation } from "@/i18n/useTranslation";
import type { GitState } from "@/model/git";
import { cn } from "@/lib/cn";
import { GitBranchIcon, GitCommitHorizontalIcon } from "./icons";

/** The words behind the badge, for its tooltip and for screen readers. */
export function gitDescription(state: GitState, t: ReturnType<typeof useTranslation>["t"]): string {
  const parts = [state.detached ? t("gitDetached", { name: state.branch }) : t("gitBranch", { name: state.branch })];
  if (state.changes === "changed") parts.push(t("gitChanges"));
  else if (state.changes === "unknown") parts.push(t("gitUnknown"));
  if (state.upstream !== null) {
    if (state.ahead > 0) parts.push(t("gitAhead", { count: state.ahead, name: state.upstream }));
    if (state.behind > 0) parts.push(t("gitBehind", { count: state.behind, name: state.upstream }));
  }
  return parts.join(" · ");
}

/**
 * A repository's branch (cut with an ellipsis when long), a dot when its tree has uncommitted
 * changes (a hollow one when it was too large to check), and ↑n ↓m against its upstream.
 */
export const GitBadge = memo(function GitBadge({ state, className }: { state: GitState; className?: string }) {
  const { t } = useTranslation();
  const description = gitDescription(state, t);
  const BranchIcon = state.detached ? GitCommitHorizontalIcon : GitBranchIcon;
  return (
    <span
      role="img"
      aria-label={description}
      data-tooltip={description}
      data-git-branch={state.branch}
      data-git-changes={state.changes}
      className={cn("inline-flex min-w-0 items-center gap-1 text-xs leading-5 text-muted-foreground", className)}
    >
      <BranchIcon className="size-3.5 shrink-0" aria-hidden="true" />
      <span className="min-w-0 truncate">{state.branch}</span>
      {state.changes === "changed" && (
        <span data-git-dot="" className="size-2 shrink-0 rounded-full bg-amber-500 dark:bg-amber-400" aria-hidden="true" />
      )}
      {state.changes === "unknown" && (
        <span data-git-dot="unknown" className="size-2 shrink-0 rounded-full border border-muted-foreground/60" aria-hidden="true" />
      )}
      {state.ahead > 0 && <span className="shrink-0 tabular-nums">↑{state.ahead}</span>}
      {state.behind > 0 && <span className="shrink-0 tabular-nums">↓{state.behind}</span>}
    </span>
  );
});
