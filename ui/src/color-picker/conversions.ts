import { hexToRgb, rgbToHex, type Rgb } from "@/theme/colors";

export interface Hsv {
  /** Degrees, 0…360. */
  h: number;
  /** 0…1. */
  s: number;
  /** 0…1. */
  v: number;
}

export const PICKER_FALLBACK_COLOR = "#2563eb";

/**
 * "#rrggbb" in lower case for a text that is six hexadecimal digits once surrounding blanks
 * and one leading "#" are removed; null for anything else.
 */
export function normalizeHexColor(text: string | null | undefined): string | null {
  if (typeof text !== "string") return null;
  let digits = text.trim();
  if (digits.startsWith("#")) digits = digits.slice(1);
  return /^[0-9a-fA-F]{6}$/.test(digits) ? `#${digits.toLowerCase()}` : null;
}

/** Channels 0…255, not yet rounded. */
export function hsvToRgb({ h, s, v }: Hsv): Rgb {
  const c = v * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = v - c;
  let rgb: [number, number, number];
  if (h < 60) rgb = [c, x, 0];
  else if (h < 120) rgb = [x, c, 0];
  else if (h < 180) rgb = [0, c, x];
  else if (h < 240) rgb = [0, x, c];
  else if (h < 300) rgb = [x, 0, c];
  else rgb = [c, 0, x];
  return { r: (rgb[0] + m) * 255, g: (rgb[1] + m) * 255, b: (rgb[2] + m) * 255 };
}

/** Channels 0…255. */
export function rgbToHsv({ r, g, b }: Rgb): Hsv {
  const red = r / 255;
  const green = g / 255;
  const blue = b / 255;
  const max = Math.max(red, green, blue);
  const d = max - Math.min(red, green, blue);
  const s = max === 0 ? 0 : d / max;
  let h = 0;
  if (d !== 0) {
    if (max === red) h = 60 * ((((green - blue) / d) % 6 + 6) % 6);
    else if (max === green) h = 60 * ((blue - red) / d + 2);
    else h = 60 * ((red - green) / d + 4);
    if (h < 0) h += 360;
  }
  return { h, s, v: max };
}

export function hsvToHex(hsv: Hsv): string {
  const { r, g, b } = hsvToRgb(hsv);
  return rgbToHex({ r: Math.round(r), g: Math.round(g), b: Math.round(b) });
}

export function hexToHsv(hex: string): Hsv {
  return rgbToHsv(hexToRgb(hex));
}
