import { cn } from "@/lib/cn";
import { AVAILABLE_COLOR, UNAVAILABLE_COLOR } from "./status-dot";

export type RunDotState = "live" | "failed" | "ended";

const COLORS: Record<RunDotState, string> = {
  live: AVAILABLE_COLOR,
  failed: UNAVAILABLE_COLOR,
  ended: "var(--muted-foreground)",
};

/** A run's state as a dot: pulsing green while it runs, red after a failure, grey once over. */
export function RunDot({ state, label, className }: { state: RunDotState; label?: string; className?: string }) {
  return (
    <span
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      data-run-dot={state}
      className={cn("relative inline-flex size-2 shrink-0", className)}
    >
      {state === "live" && (
        <span className="absolute inline-flex size-full animate-ping rounded-full opacity-60 motion-reduce:animate-none" style={{ backgroundColor: COLORS.live }} />
      )}
      <span className="relative inline-flex size-2 rounded-full" style={{ backgroundColor: COLORS[state] }} />
    </span>
  );
}
