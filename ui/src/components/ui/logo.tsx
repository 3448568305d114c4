import { useId } from "react";
import { cn } from "@/lib/cn";

export type LogoVariant = "light" | "dark";

/**
 * The application mark: an orbit ring with a satellite on a rounded tile. The light variant
 * is a dark tile for light pages; the dark variant a light tile for dark pages.
 */
export function AppLogo({ variant, size = 36, className }: { variant: LogoVariant; size?: number; className?: string }) {
  const gradientId = useId();
  const light = variant === "light";
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 36 36"
      role="img"
      aria-label="Orvik"
      data-logo-variant={variant}
      className={cn("shrink-0", className)}
    >
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor={light ? "#1f2937" : "#ffffff"} />
          <stop offset="1" stopColor={light ? "#0b0f17" : "#dfe3ea"} />
        </linearGradient>
      </defs>
      <rect width="36" height="36" rx="9" fill={`url(#${gradientId})`} />
      <circle cx="17" cy="19" r="8.8" fill="none" stroke={light ? "#ffffff" : "#171717"} strokeWidth="3.6" />
      <circle cx="26.5" cy="9.5" r="3.6" fill="#1288e8" />
    </svg>
  );
}
