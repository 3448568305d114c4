import type { AppearanceConfig } from "./types";

// What a stored appearance may hold and how older or partial values are read. The look that
// follows from it (accent colours, style variables, the window colour) belongs to the theme.

export type Language = "zh-CN" | "en-US";
export const DEFAULT_LANGUAGE: Language = "zh-CN";

/** English is chosen explicitly; anything else, including nothing, is Chinese. */
export function normalizeLanguage(value: unknown): Language {
  return value === "en-US" ? "en-US" : "zh-CN";
}

export const GEIST_FONT = "'Geist Variable', sans-serif";
export const SYSTEM_FONT = '-apple-system, BlinkMacSystemFont, "Segoe UI", "PingFang SC", "Microsoft YaHei", sans-serif';

/** The stored form of the short names "geist" and "system"; blank or missing means Geist. */
export function normalizeInterfaceFont(value: unknown): string {
  if (typeof value !== "string") return GEIST_FONT;
  if (value === "geist") return GEIST_FONT;
  if (value === "system") return SYSTEM_FONT;
  const trimmed = value.trim();
  return trimmed === "" ? GEIST_FONT : trimmed;
}

// Theme names older configurations may still hold.
export const LEGACY_THEME_NAMES: Readonly<Record<string, string>> = {
  emerald: "green",
  indigo: "violet",
  slate: "blue",
};

export function mapLegacyThemeName(value: string): string {
  return Object.hasOwn(LEGACY_THEME_NAMES, value) ? LEGACY_THEME_NAMES[value]! : value;
}

export const DEFAULT_APPEARANCE: Readonly<AppearanceConfig> = {
  themeColor: "blue",
  interfaceFont: GEIST_FONT,
  colorMode: "light",
  language: DEFAULT_LANGUAGE,
};

export function isDarkMode(colorMode: string): boolean {
  return colorMode === "dark";
}

/**
 * A complete appearance from a stored one, which may be partial, hold older names, or (from
 * the browser preview's storage) not be an object at all.
 */
export function normalizeAppearance(stored: unknown): AppearanceConfig {
  const source = stored && typeof stored === "object" && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const themeColor = typeof source.themeColor === "string" ? source.themeColor : DEFAULT_APPEARANCE.themeColor;
  const colorMode = typeof source.colorMode === "string" ? source.colorMode : DEFAULT_APPEARANCE.colorMode;
  return {
    ...(source as Partial<AppearanceConfig>),
    themeColor: mapLegacyThemeName(themeColor),
    interfaceFont: normalizeInterfaceFont(source.interfaceFont),
    colorMode,
    language: normalizeLanguage(source.language),
  };
}
