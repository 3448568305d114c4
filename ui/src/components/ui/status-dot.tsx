import { cn } from "@/lib/cn";

// The agent server's availability: green while it listens, red otherwise (also while unknown).
export const AVAILABLE_COLOR = "oklch(69.6% .17 162.48)";
export const UNAVAILABLE_COLOR = "oklch(63.7% .237 25.331)";

export function StatusDot({ available, className }: { available: boolean; className?: string }) {
  return (
    <span
      aria-hidden="true"
      data-available={available}
      className={cn("inline-block size-2 shrink-0 rounded-full", className)}
      style={{ backgroundColor: available ? AVAILABLE_COLOR : UNAVAILABLE_COLOR }}
    />
  );
}
