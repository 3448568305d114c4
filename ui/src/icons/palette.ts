import { isCustomColor } from "@/theme/colors";
import { PRESET_COLORS, type PresetColor } from "@/theme/presets";

/** The icon tile colours: the nine preset colours, in the same order. */
export const ICON_PALETTE: readonly PresetColor[] = PRESET_COLORS;

// Tailwind class names that early versions stored as icon colours.
export const LEGACY_ICON_COLORS: Readonly<Record<string, string>> = {
  "bg-blue-600": "blue",
  "bg-indigo-500": "violet",
  "bg-emerald-500": "green",
  "bg-slate-900": "blue",
  "bg-orange-500": "orange",
  "bg-cyan-500": "teal",
};

/** The palette value a stored colour stands for, reading legacy names; unchanged otherwise. */
export function mapLegacyIconColor(stored: string): string {
  return Object.hasOwn(LEGACY_ICON_COLORS, stored) ? LEGACY_ICON_COLORS[stored]! : stored;
}

/** The palette entry of a stored `iconColor`; a custom colour is not a palette entry. */
export function findPaletteColor(stored: string | null | undefined): PresetColor | undefined {
  if (!stored) return undefined;
  const value = mapLegacyIconColor(stored);
  return ICON_PALETTE.find((color) => color.value === value);
}

export { isCustomColor };
