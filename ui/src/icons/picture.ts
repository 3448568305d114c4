import type { Project } from "@/model/types";
import { isCustomColor } from "@/theme/colors";
import { findIcon, ICON_COUNT, iconAt, type IconEntry } from "./entries";
import { findPaletteColor, ICON_PALETTE } from "./palette";

export interface ProjectPicture {
  icon: IconEntry;
  /** The tile colour; the glyph is drawn in white on it. */
  color: string;
}

type PictureSource = Pick<Project, "title" | "icon" | "iconColor">;

/**
 * Sum of the first UTF-16 code unit of each code point (the high surrogate for characters
 * beyond the basic plane). Stable for a title, so a card without an icon keeps its fall-back.
 */
export function titleHash(title: string): number {
  let hash = 0;
  for (const codePoint of title) hash += codePoint.charCodeAt(0);
  return hash;
}

/** Cards and list rows: anything missing is picked from the title, so no two look forced alike. */
export function boardPicture(project: PictureSource): ProjectPicture {
  const hash = titleHash(project.title ?? "");
  const icon = findIcon(project.icon) ?? iconAt(hash % ICON_COUNT);
  let color: string;
  if (isCustomColor(project.iconColor)) color = project.iconColor;
  else color = (findPaletteColor(project.iconColor) ?? ICON_PALETTE[hash % ICON_PALETTE.length]!).accent;
  return { icon, color };
}

export const DIALOG_FALLBACK_ICON = "bot";
export const DIALOG_FALLBACK_COLOR = "#1288e8";

/** The project dialog: the robot on blue for anything missing, matching what new projects get. */
export function dialogPicture(project: Pick<Project, "icon" | "iconColor">): ProjectPicture {
  const icon = findIcon(project.icon) ?? findIcon(DIALOG_FALLBACK_ICON) ?? iconAt(0);
  let color: string;
  if (isCustomColor(project.iconColor)) color = project.iconColor;
  else color = findPaletteColor(project.iconColor)?.accent ?? DIALOG_FALLBACK_COLOR;
  return { icon, color };
}
