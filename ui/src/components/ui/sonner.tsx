import { CircleCheckIcon, InfoIcon, OctagonXIcon, TriangleAlertIcon } from "lucide-react";
import type { CSSProperties } from "react";
import { Toaster as Sonner } from "sonner";

export const TOAST_DURATION_MS = 4000;
export const VISIBLE_TOASTS = 3;

/** The one toast host: bottom centre, at most three at a time, in the popover colours. */
export function Toaster() {
  return (
    <Sonner
      position="bottom-center"
      visibleToasts={VISIBLE_TOASTS}
      duration={TOAST_DURATION_MS}
      className="toaster group"
      icons={{
        success: <CircleCheckIcon className="size-4" />,
        info: <InfoIcon className="size-4" />,
        warning: <TriangleAlertIcon className="size-4" />,
        error: <OctagonXIcon className="size-4" />,
      }}
      style={
        {
          "--normal-bg": "var(--popover)",
          "--normal-text": "var(--popover-foreground)",
          "--normal-border": "var(--border)",
          "--border-radius": "var(--radius)",
          // Sonner sets a system font of its own; toasts speak in the interface font.
          fontFamily: "var(--app-font-family)",
        } as CSSProperties
      }
    />
  );
}
