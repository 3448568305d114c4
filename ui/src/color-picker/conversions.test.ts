import { describe, expect, it } from "vitest";
import { hexToHsv, hsvToHex, hsvToRgb, normalizeHexColor, rgbToHsv } from "./conversions";

describe("normalizeHexColor", () => {
  it.each([
    ["#1288E8", "#1288e8"],
    ["1288e8", "#1288e8"],
    ["  #AbCdEf  ", "#abcdef"],
    ["##1288e8", null],
    ["#abc", null],
    ["#1288e8ff", null],
    ["blue", null],
    ["", null],
  ])("%j → %j", (text, expected) => {
    expect(normalizeHexColor(text)).toBe(expected);
  });
});

describe("hsv → rgb", () => {
  it.each([
    { hsv: { h: 0, s: 1, v: 1 }, hex: "#ff0000" },
    { hsv: { h: 60, s: 1, v: 1 }, hex: "#ffff00" },
    { hsv: { h: 120, s: 1, v: 1 }, hex: "#00ff00" },
    { hsv: { h: 180, s: 1, v: 1 }, hex: "#00ffff" },
    { hsv: { h: 240, s: 1, v: 1 }, hex: "#0000ff" },
    { hsv: { h: 300, s: 1, v: 1 }, hex: "#ff00ff" },
    { hsv: { h: 360, s: 1, v: 1 }, hex: "#ff0000" },
    { hsv: { h: 200, s: 0, v: 0.5 }, hex: "#808080" },
    { hsv: { h: 77, s: 0.8, v: 0 }, hex: "#000000" },
    { hsv: { h: 30, s: 0.5, v: 1 }, hex: "#ffbf80" },
  ])("$hsv → $hex", ({ hsv, hex }) => {
    expect(hsvToHex(hsv)).toBe(hex);
  });

  it("keeps fractional channels until the text is written", () => {
    const { r, g, b } = hsvToRgb({ h: 30, s: 0.5, v: 1 });
    expect(r).toBe(255);
    expect(g).toBeCloseTo(191.25, 10);
    expect(b).toBeCloseTo(127.5, 10);
  });
});

describe("rgb → hsv", () => {
  it.each([
    { rgb: { r: 255, g: 0, b: 0 }, hsv: { h: 0, s: 1, v: 1 } },
    { rgb: { r: 255, g: 0, b: 128 }, hsv: { h: 329.88, s: 1, v: 1 } },
    { rgb: { r: 0, g: 255, b: 0 }, hsv: { h: 120, s: 1, v: 1 } },
    { rgb: { r: 0, g: 0, b: 255 }, hsv: { h: 240, s: 1, v: 1 } },
    { rgb: { r: 0, g: 0, b: 0 }, hsv: { h: 0, s: 0, v: 0 } },
    { rgb: { r: 128, g: 128, b: 128 }, hsv: { h: 0, s: 0, v: 128 / 255 } },
    { rgb: { r: 37, g: 99, b: 235 }, hsv: { h: 221.21, s: 198 / 235, v: 235 / 255 } },
  ])("$rgb → $hsv", ({ rgb, hsv }) => {
    const result = rgbToHsv(rgb);
    expect(result.h).toBeCloseTo(hsv.h, 2);
    expect(result.s).toBeCloseTo(hsv.s, 6);
    expect(result.v).toBeCloseTo(hsv.v, 6);
  });

  it.each(["#2563eb", "#1288e8", "#00b7f4", "#ff5b57", "#010203", "#fefefe", "#8257f4"])("%s survives a round trip", (hex) => {
    expect(hsvToHex(hexToHsv(hex))).toBe(hex);
  });
});
