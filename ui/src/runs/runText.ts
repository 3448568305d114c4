import { describeFailure } from "@/i18n/coreErrors";
import type { Translator } from "@/i18n/translate";
import { formatDuration, isRunning, type Run } from "@/model/runs";

/** What the panel says of a run's state: how long it has run, or how and when it ended. */
export function runStateText(run: Run, now: number, t: Translator): string {
  // Why it could not start, in the interface language where the page knows the reason.
  if (run.state === "failed") return `${t("runFailed")}: ${describeFailure(run.error ?? "", run.errorCode ?? "", run.errorDetail ?? "", t)}`;
  const duration = formatDuration((run.endedAt ?? now) - run.startedAt);
  if (isRunning(run)) return run.stopping ? t("runStopping") : t("runRunningFor", { duration });
  const how = run.state === "exited" ? t("runExited", { code: run.exitCode ?? "?" }) : t("runKilled", { signal: run.signalName ?? String(run.signal) });
  return `${how} · ${t("runRanFor", { duration })}`;
}
