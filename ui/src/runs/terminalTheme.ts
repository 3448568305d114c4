import type { ITheme } from "@xterm/xterm";

// ANSI colours that read well on each theme's panel: the light set darkened enough for white,
// the dark set lifted for near-black. Background and text follow the window's own colours.
const LIGHT: ITheme = {
  black: "#1f2328",
  red: "#c4312d",
  green: "#1a7f37",
  yellow: "#9a6700",
  blue: "#0969da",
  magenta: "#8250df",
  cyan: "#1b7c83",
  white: "#6e7781",
  brightBlack: "#57606a",
  brightRed: "#a40e26",
  brightGreen: "#116329",
  brightYellow: "#7d4e00",
  brightBlue: "#0550ae",
  brightMagenta: "#6639ba",
  brightCyan: "#136061",
  brightWhite: "#8c959f",
};

const DARK: ITheme = {
  black: "#484f58",
  red: "#ff7b72",
  green: "#3fb950",
  yellow: "#d29922",
  blue: "#58a6ff",
  magenta: "#bc8cff",
  cyan: "#39c5cf",
  white: "#b1bac4",
  brightBlack: "#6e7681",
  brightRed: "#ffa198",
  brightGreen: "#56d364",
  brightYellow: "#e3b341",
  brightBlue: "#79c0ff",
  brightMagenta: "#d2a8ff",
  brightCyan: "#56d4dd",
  brightWhite: "#f0f6fc",
};

/** The terminal's colours for the window's theme, read from the page's own style variables. */
export function terminalTheme(dark: boolean, root: HTMLElement = document.documentElement): ITheme {
  const style = getComputedStyle(root);
  const variable = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  const background = variable("--card", dark ? "#1c1c1c" : "#ffffff");
  const foreground = variable("--foreground", dark ? "#f1f1f1" : "#1f2328");
  return {
    ...(dark ? DARK : LIGHT),
    background,
    foreground,
    cursor: foreground,
    cursorAccent: background,
    selectionBackground: dark ? "rgba(88, 166, 255, 0.35)" : "rgba(9, 105, 218, 0.2)",
  };
}
