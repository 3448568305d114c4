// Colour arithmetic on "#rrggbb" texts.

const CUSTOM_COLOR = /^#[0-9a-fA-F]{6}$/;

/** A number sign and exactly six hexadecimal digits, letters in either case. */
export function isCustomColor(value: unknown): value is string {
  return typeof value === "string" && CUSTOM_COLOR.test(value);
}

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** Channels of a "#rrggbb" colour; the caller has checked the form. */
export function hexToRgb(hex: string): Rgb {
  return {
    r: Number.parseInt(hex.slice(1, 3), 16),
    g: Number.parseInt(hex.slice(3, 5), 16),
    b: Number.parseInt(hex.slice(5, 7), 16),
  };
}

function hexByte(channel: number): string {
  return Math.min(255, Math.max(0, channel)).toString(16).padStart(2, "0");
}

/** "#rrggbb" in lower case from integer channels 0…255. */
export function rgbToHex({ r, g, b }: Rgb): string {
  return `#${hexByte(r)}${hexByte(g)}${hexByte(b)}`;
}

/**
 * Rounds to the nearest integer, halves upward. The small allowance keeps results such as
 * 130 + 125 × 0.22 = 157.5 on the upper side even when floating point lands a hair below.
 */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5 + 1e-9);
}

/** Moves each channel toward `target` (0 black, 255 white) by `ratio`. */
export function mixColor(hex: string, target: 0 | 255, ratio: number): string {
  const { r, g, b } = hexToRgb(hex);
  const mix = (channel: number) => roundHalfUp(channel + (target - channel) * ratio);
  return rgbToHex({ r: mix(r), g: mix(g), b: mix(b) });
}

/** "rgba(r, g, b, a)" with the alpha in its shortest decimal form. */
export function alphaColor(hex: string, alpha: number): string {
  const { r, g, b } = hexToRgb(hex);
  return `rgba(${r}, ${g}, ${b}, ${String(alpha)})`;
}
