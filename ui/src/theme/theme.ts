import { isDarkMode, mapLegacyThemeName } from "@/model/appearance";
import { alphaColor, isCustomColor, mixColor } from "./colors";
import { PRESET_COLORS, findPresetColor } from "./presets";

export interface ThemeEntry {
  value: string;
  label: string;
  accent: string;
  hover: string;
  divider: string;
  soft: string;
  border: string;
  darkAccent: string;
  darkHover: string;
  darkSoft: string;
  darkBorder: string;
}

/** The five accent colours the page receives. */
export interface AccentSet {
  accent: string;
  hover: string;
  divider: string;
  soft: string;
  border: string;
}

export const CUSTOM_THEME_LABEL = "自定义";

function entryFor(value: string, label: string, accent: string, darkSoft: number, darkBorder: number): ThemeEntry {
  return {
    value,
    label,
    accent,
    hover: mixColor(accent, 0, 0.16),
    divider: mixColor(accent, 255, 0.22),
    soft: alphaColor(accent, 0.1),
    border: alphaColor(accent, 0.32),
    darkAccent: accent,
    darkHover: mixColor(accent, 255, 0.12),
    darkSoft: alphaColor(accent, darkSoft),
    darkBorder: alphaColor(accent, darkBorder),
  };
}

/**
 * What a stored theme colour stands for. A custom colour is used as it is; preset and legacy
 * names look up their preset; anything else shows as the first preset rather than failing.
 */
export function themeEntry(themeColor: string): ThemeEntry {
  if (isCustomColor(themeColor)) return entryFor(themeColor, CUSTOM_THEME_LABEL, themeColor, 0.24, 0.34);
  const preset = findPresetColor(mapLegacyThemeName(themeColor)) ?? PRESET_COLORS[0]!;
  return entryFor(preset.value, preset.label, preset.accent, 0.18, 0.3);
}

export function accentSet(themeColor: string, colorMode: string): AccentSet {
  const entry = themeEntry(themeColor);
  if (isDarkMode(colorMode)) {
    return {
      accent: entry.darkAccent,
      hover: entry.darkHover,
      divider: entry.divider,
      soft: entry.darkSoft,
      border: entry.darkBorder,
    };
  }
  return { accent: entry.accent, hover: entry.hover, divider: entry.divider, soft: entry.soft, border: entry.border };
}
