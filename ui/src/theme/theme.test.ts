import { afterEach, describe, expect, it, vi } from "vitest";
import {
  applyAppearance,
  appearanceStyleVariables,
  NATIVE_BACKGROUND_WARNING,
  SHELL_BACKGROUND_WARNING,
  type WindowPainter,
} from "./appearance";
import { alphaColor, isCustomColor, mixColor } from "./colors";
import { GEIST_FONT, normalizeAppearance, SYSTEM_FONT } from "@/model/appearance";
import { fontEntry, fontLabel, fontSelectorOptions, installedFontValue } from "./fonts";
import { accentSet, themeEntry } from "./theme";
import { PRESET_COLORS } from "./presets";
import { lookup } from "@/i18n/translate";

describe("colour derivation", () => {
  it.each([
    { hex: "#1288e8", target: 0, ratio: 0.16, expected: "#0f72c3" },
    { hex: "#1288e8", target: 255, ratio: 0.22, expected: "#46a2ed" },
    // 130 + 125 × 0.22 = 157.5: halves round up.
    { hex: "#8257f4", target: 255, ratio: 0.22, expected: "#9e7cf6" },
    { hex: "#3366cc", target: 255, ratio: 0.12, expected: "#4b78d2" },
    { hex: "#00B7F4", target: 0, ratio: 0.16, expected: "#009acd" },
    { hex: "#000000", target: 255, ratio: 1, expected: "#ffffff" },
  ] as const)("mix $hex toward $target by $ratio → $expected", ({ hex, target, ratio, expected }) => {
    expect(mixColor(hex, target, ratio)).toBe(expected);
  });

  it.each([
    { hex: "#1288e8", alpha: 0.1, expected: "rgba(18, 136, 232, 0.1)" },
    { hex: "#3366CC", alpha: 0.32, expected: "rgba(51, 102, 204, 0.32)" },
    { hex: "#ffffff", alpha: 1, expected: "rgba(255, 255, 255, 1)" },
  ])("alpha form of $hex at $alpha", ({ hex, alpha, expected }) => {
    expect(alphaColor(hex, alpha)).toBe(expected);
  });

  it.each([
    ["#1A2b3C", true],
    ["#ABCDEF", true],
    ["#abc", false],
    ["1288e8", false],
    ["#1288e8ff", false],
    ["#12 8e8", false],
    ["", false],
  ])("isCustomColor(%j) is %s", (value, expected) => {
    expect(isCustomColor(value)).toBe(expected);
  });
});

describe("theme entries and accent sets", () => {
  it.each([
    {
      name: "blue, light",
      theme: "blue",
      mode: "light",
      expected: {
        accent: "#1288e8",
        hover: "#0f72c3",
        divider: "#46a2ed",
        soft: "rgba(18, 136, 232, 0.1)",
        border: "rgba(18, 136, 232, 0.32)",
      },
    },
    {
      name: "blue, dark",
      theme: "blue",
      mode: "dark",
      expected: {
        accent: "#1288e8",
        hover: "#2e96eb",
        divider: "#46a2ed",
        soft: "rgba(18, 136, 232, 0.18)",
        border: "rgba(18, 136, 232, 0.3)",
      },
    },
    {
      name: "custom #3366cc, dark",
      theme: "#3366cc",
      mode: "dark",
      expected: {
        accent: "#3366cc",
        hover: "#4b78d2",
        divider: mixColor("#3366cc", 255, 0.22),
        soft: "rgba(51, 102, 204, 0.24)",
        border: "rgba(51, 102, 204, 0.34)",
      },
    },
    {
      name: "an unknown mode renders light",
      theme: "blue",
      mode: "sepia",
      expected: { accent: "#1288e8", hover: "#0f72c3", soft: "rgba(18, 136, 232, 0.1)" },
    },
  ])("$name", ({ theme, mode, expected }) => {
    expect(accentSet(theme, mode)).toMatchObject(expected);
  });

  it.each([
    { theme: "violet", value: "violet", divider: "#9e7cf6" },
    { theme: "emerald", value: "green", accent: "#05b647" },
    { theme: "indigo", value: "violet", accent: "#8257f4" },
    { theme: "slate", value: "blue", accent: "#1288e8" },
    { theme: "purple", value: "red", accent: "#ff5b57" },
    { theme: "", value: "red", accent: "#ff5b57" },
    { theme: "#ABCDEF", value: "#ABCDEF", accent: "#ABCDEF", label: "自定义" },
    { theme: "teal", value: "teal", accent: "#00B7F4", label: "青色" },
  ])("theme $theme resolves to $value", ({ theme, ...expected }) => {
    expect(themeEntry(theme)).toMatchObject(expected);
  });
});

describe("fonts", () => {
  it.each([
    { value: "geist", stack: GEIST_FONT, zh: "Geist", en: "Geist" },
    { value: "system", stack: SYSTEM_FONT, zh: "系统字体", en: "System font" },
    { value: SYSTEM_FONT, stack: SYSTEM_FONT, zh: "系统字体", en: "System font" },
    { value: "", stack: GEIST_FONT, zh: "Geist", en: "Geist" },
    { value: '  "Fira Code", monospace  ', stack: '"Fira Code", monospace', zh: "Fira Code", en: "Fira Code" },
    { value: "Fira Code, monospace", stack: "Fira Code, monospace", zh: "Fira Code", en: "Fira Code" },
    { value: installedFontValue("Menlo"), stack: installedFontValue("Menlo"), zh: "Menlo", en: "Menlo" },
    { value: ", serif", stack: ", serif", zh: "界面字体", en: "界面字体" },
  ])("font $value", ({ value, stack, zh, en }) => {
    expect(fontEntry(value).stack).toBe(stack);
    expect(fontLabel(value, "zh-CN")).toBe(zh);
    expect(fontLabel(value, "en-US")).toBe(en);
  });

  it("stores an installed family quoted, followed by the system list", () => {
    expect(installedFontValue("Menlo")).toBe(
      '"Menlo", -apple-system, BlinkMacSystemFont, "Segoe UI", "PingFang SC", "Microsoft YaHei", sans-serif',
    );
    expect(installedFontValue('Odd "Name"')).toBe(`"Odd \\"Name\\"", ${SYSTEM_FONT}`);
  });

  it("orders selector options: Geist, System, installed families (trimmed, deduplicated, sorted)", () => {
    const options = fontSelectorOptions([" Noto Sans ", "", "Cantarell", "Noto Sans"], "geist", "en-US");
    expect(options.map((option) => option.label)).toEqual(["Geist", "System font", "Cantarell", "Noto Sans"]);
  });

  it("puts a stored value matching no option first, with its own label", () => {
    const options = fontSelectorOptions([], '"Fira Code", monospace', "zh-CN");
    expect(options[0]).toEqual({ value: '"Fira Code", monospace', label: "Fira Code" });
    expect(options).toHaveLength(3);
  });
});

describe("normalizeAppearance", () => {
  it.each([
    { stored: undefined, expected: { themeColor: "blue", interfaceFont: GEIST_FONT, colorMode: "light", language: "zh-CN" } },
    { stored: { colorMode: "dark" }, expected: { themeColor: "blue", colorMode: "dark", language: "zh-CN" } },
    { stored: { themeColor: "emerald", language: "en-US" }, expected: { themeColor: "green", language: "en-US" } },
    { stored: { themeColor: "purple", language: "EN" }, expected: { themeColor: "purple", language: "zh-CN" } },
    { stored: { interfaceFont: "   " }, expected: { interfaceFont: GEIST_FONT } },
    { stored: { colorMode: "sepia" }, expected: { colorMode: "sepia" } },
  ])("$stored", ({ stored, expected }) => {
    expect(normalizeAppearance(stored)).toMatchObject(expected);
  });
});

describe("applying the appearance", () => {
  afterEach(() => vi.restoreAllMocks());

  it("sets the dark class, the language and the seven style variables", () => {
    const root = document.createElement("html");
    applyAppearance({ themeColor: "blue", interfaceFont: "system", colorMode: "dark", language: "en-US" }, root);
    expect(root.classList.contains("dark")).toBe(true);
    expect(root.getAttribute("lang")).toBe("en-US");
    expect(root.style.getPropertyValue("--app-accent")).toBe("#1288e8");
    expect(root.style.getPropertyValue("--app-accent-hover")).toBe("#2e96eb");
    expect(root.style.getPropertyValue("--app-window-background")).toBe("23 23 23");
    expect(root.style.getPropertyValue("--app-font-family")).toBe(SYSTEM_FONT);

    applyAppearance({ themeColor: "blue", interfaceFont: "geist", colorMode: "light", language: "zh-CN" }, root);
    expect(root.classList.contains("dark")).toBe(false);
    expect(root.getAttribute("lang")).toBe("zh-CN");
    expect(root.style.getPropertyValue("--app-window-background")).toBe("247 249 252");
  });

  it("names exactly seven variables", () => {
    const variables = appearanceStyleVariables(normalizeAppearance({}));
    expect(Object.keys(variables).sort()).toEqual(
      [
        "--app-accent",
        "--app-accent-border",
        "--app-accent-divider",
        "--app-accent-hover",
        "--app-accent-soft",
        "--app-font-family",
        "--app-window-background",
      ].sort(),
    );
  });

  it.each([
    { mode: "light", shell: { red: 247, green: 249, blue: 252, alpha: 255 }, native: [247 / 255, 249 / 255, 252 / 255, 1] },
    { mode: "dark", shell: { red: 23, green: 23, blue: 23, alpha: 255 }, native: [23 / 255, 23 / 255, 23 / 255, 1] },
  ])("asks the window for its $mode colour in both forms", ({ mode, shell, native }) => {
    const painter = { setShellBackground: vi.fn(async () => {}), setNativeBackground: vi.fn(async () => {}) };
    applyAppearance({ ...normalizeAppearance({}), colorMode: mode }, document.createElement("html"), painter);
    expect(painter.setShellBackground).toHaveBeenCalledWith(shell);
    expect(painter.setNativeBackground).toHaveBeenCalledWith(...native);
  });

  it("only logs failures of the window requests, with their own warnings", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const painter: WindowPainter = {
      setShellBackground: () => Promise.reject(new Error("no window")),
      setNativeBackground: () => Promise.reject(new Error("no titlebar")),
    };
    const root = document.createElement("html");
    applyAppearance({ ...normalizeAppearance({}), colorMode: "dark" }, root, painter);
    expect(root.classList.contains("dark")).toBe(true);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(2));
    expect(warn.mock.calls.map((call) => call[0]).sort()).toEqual([NATIVE_BACKGROUND_WARNING, SHELL_BACKGROUND_WARNING].sort());
  });
});

describe("preset colour names", () => {
  it.each(PRESET_COLORS.map((preset) => [preset.value, preset] as const))("%s reads its Chinese label and an English name", (_value, preset) => {
    expect(lookup("zh-CN", preset.nameKey)).toBe(preset.label);
    expect(lookup("en-US", preset.nameKey)).toMatch(/^[A-Z][a-z]+$/);
  });
});
