import type { TextKey } from "@/i18n/dictionaries";

export interface PresetColor {
  /** What the configuration stores. */
  value: string;
  /** Chinese name used where no dictionary is at hand. */
  label: string;
  /** Dictionary key of the displayed name. */
  nameKey: TextKey;
  /** The colour itself, written exactly like this (teal in upper case). */
  accent: string;
}

// The nine preset colours, in display order. They are both the theme colours and the palette
// of project icon tiles.
export const PRESET_COLORS: readonly PresetColor[] = [
  { value: "red", label: "红色", nameKey: "colorRed", accent: "#ff5b57" },
  { value: "orange", label: "橙色", nameKey: "colorOrange", accent: "#ff7a34" },
  { value: "amber", label: "黄色", nameKey: "colorAmber", accent: "#ffb83d" },
  { value: "lime", label: "青柠", nameKey: "colorLime", accent: "#78d400" },
  { value: "green", label: "绿色", nameKey: "colorGreen", accent: "#05b647" },
  { value: "teal", label: "青色", nameKey: "colorTeal", accent: "#00B7F4" },
  { value: "blue", label: "蓝色", nameKey: "colorBlue", accent: "#1288e8" },
  { value: "violet", label: "紫色", nameKey: "colorViolet", accent: "#8257f4" },
  { value: "pink", label: "粉色", nameKey: "colorPink", accent: "#f45c96" },
];

export function findPresetColor(value: string): PresetColor | undefined {
  return PRESET_COLORS.find((preset) => preset.value === value);
}
