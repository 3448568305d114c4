import { isDarkMode, normalizeAppearance } from "@/model/appearance";
import type { AppearanceConfig } from "@/model/types";
import { fontEntry } from "./fonts";
import { accentSet } from "./theme";

export interface WindowColor {
  red: number;
  green: number;
  blue: number;
  alpha: number;
}

export const LIGHT_WINDOW_COLOR: Readonly<WindowColor> = { red: 247, green: 249, blue: 252, alpha: 255 };
export const DARK_WINDOW_COLOR: Readonly<WindowColor> = { red: 23, green: 23, blue: 23, alpha: 255 };

export function windowColor(colorMode: string): WindowColor {
  return { ...(isDarkMode(colorMode) ? DARK_WINDOW_COLOR : LIGHT_WINDOW_COLOR) };
}

export type AppStyleVariable =
  | "--app-font-family"
  | "--app-accent"
  | "--app-accent-hover"
  | "--app-accent-divider"
  | "--app-accent-soft"
  | "--app-accent-border"
  | "--app-window-background";

/** The seven style variables an appearance puts on the root element. */
export function appearanceStyleVariables(appearance: AppearanceConfig): Record<AppStyleVariable, string> {
  const normalized = normalizeAppearance(appearance);
  const accents = accentSet(normalized.themeColor, normalized.colorMode);
  const { red, green, blue } = windowColor(normalized.colorMode);
  return {
    "--app-font-family": fontEntry(normalized.interfaceFont).stack,
    "--app-accent": accents.accent,
    "--app-accent-hover": accents.hover,
    "--app-accent-divider": accents.divider,
    "--app-accent-soft": accents.soft,
    "--app-accent-border": accents.border,
    "--app-window-background": `${red} ${green} ${blue}`,
  };
}

export interface WindowPainter {
  /** The shell's own window and web-view colour, channels 0…255. */
  setShellBackground(color: WindowColor): Promise<void>;
  /** The core's native title-bar colour, channels 0…1. */
  setNativeBackground(red: number, green: number, blue: number, alpha: number): Promise<void>;
}

export const SHELL_BACKGROUND_WARNING = "Failed to update window background color";
export const NATIVE_BACKGROUND_WARNING = "Failed to update native titlebar background color";

/**
 * Puts an appearance into effect: the dark class, the language and the style variables on the
 * root element, and — when a window painter is given (desktop program only) — the window
 * colour. The two window requests are not awaited; their failures are only logged, since the
 * page is styled correctly either way.
 */
export function applyAppearance(appearance: AppearanceConfig, root: HTMLElement, painter?: WindowPainter): void {
  const normalized = normalizeAppearance(appearance);
  const dark = isDarkMode(normalized.colorMode);
  root.classList.toggle("dark", dark);
  root.setAttribute("lang", normalized.language);
  for (const [name, value] of Object.entries(appearanceStyleVariables(normalized))) {
    root.style.setProperty(name, value);
  }
  if (!painter) return;
  const color = windowColor(normalized.colorMode);
  painter.setShellBackground(color).catch((error: unknown) => console.warn(SHELL_BACKGROUND_WARNING, error));
  painter
    .setNativeBackground(color.red / 255, color.green / 255, color.blue / 255, color.alpha / 255)
    .catch((error: unknown) => console.warn(NATIVE_BACKGROUND_WARNING, error));
}
