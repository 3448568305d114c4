import type { ComponentProps } from "react";
import { Button, type ButtonSize, type ButtonVariant } from "./button";

export interface IconButtonProps extends Omit<ComponentProps<"button">, "aria-label"> {
  /** The accessible name, also shown as the tooltip. */
  label: string;
  variant?: ButtonVariant;
  size?: Extract<ButtonSize, "icon" | "icon-sm">;
}

/**
 * A square button showing only an icon; its label is its name and its tooltip (drawn by the
 * window's one tooltip layer).
 */
export function IconButton({ label, variant = "ghost", size = "icon-sm", children, ...props }: IconButtonProps) {
  return (
    <Button variant={variant} size={size} aria-label={label} data-tooltip={label} {...props}>
      {children}
    </Button>
  );
}
