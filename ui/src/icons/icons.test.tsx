import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ICON_NAMES } from "./catalog";
import { filterIcons, findIcon, ICON_COUNT, ICON_ENTRIES, iconLabel } from "./entries";
import { findPaletteColor, ICON_PALETTE } from "./palette";
import { boardPicture, dialogPicture, titleHash } from "./picture";
import { IconGlyph, ProjectIconTile } from "./ProjectIcon";

describe("catalogue", () => {
  it("has 1745 distinct entries", () => {
    expect(ICON_COUNT).toBe(1745);
    expect(new Set(ICON_NAMES).size).toBe(1745);
  });

  it.each([
    [0, "a-arrow-down"],
    [63, "arrow-down01"],
    [101, "audio-lines"],
    [223, "bot"],
    [463, "code"],
    [680, "folder"],
    [698, "folder-open"],
    [765, "grid2x2"],
    [1471, "square-terminal"],
    [1547, "terminal"],
    [1744, "zoom-out"],
  ])("position %i is %s", (position, name) => {
    expect(ICON_ENTRIES[position]).toMatchObject({ name, position });
  });

  it.each([
    ["a-large-small", "A Large Small"],
    ["arrow-down01", "Arrow Down01"],
    ["grid2x2", "Grid2x2"],
    ["arrow-down-az", "Arrow Down AZ"],
    ["arrow-down-za", "Arrow Down ZA"],
    ["arrow-up-az", "Arrow Up AZ"],
    ["arrow-up-za", "Arrow Up ZA"],
    ["bot", "Bot"],
  ] as const)("%s is labelled %s", (name, label) => {
    expect(iconLabel(name)).toBe(label);
  });

  it("renders an outline svg for every one of the 1745 names", () => {
    const { container } = render(
      <div>
        {ICON_ENTRIES.map((entry) => (
          <IconGlyph key={entry.name} entry={entry} />
        ))}
      </div>,
    );
    const svgs = container.querySelectorAll("svg");
    expect(svgs).toHaveLength(1745);
    const withoutShape = [...svgs].filter((svg) => svg.children.length === 0).map((svg) => svg.getAttribute("data-icon"));
    expect(withoutShape).toEqual([]);
    const first = svgs[0]!;
    expect(first.getAttribute("fill")).toBe("none");
    expect(first.getAttribute("stroke")).toBe("currentColor");
    expect(first.getAttribute("stroke-width")).toBe("2");
    expect(first.getAttribute("stroke-linecap")).toBe("round");
  });
});

describe("look-ups", () => {
  it.each([
    { stored: "bot", found: "bot" },
    { stored: "audio", found: "audio-lines" },
    { stored: "terminal", found: "terminal" },
    { stored: "square-terminal", found: "square-terminal" },
    { stored: "Bot", found: undefined },
    { stored: "", found: undefined },
    { stored: null, found: undefined },
    { stored: "toString", found: undefined },
  ])("icon $stored → $found", ({ stored, found }) => {
    expect(findIcon(stored)?.name).toBe(found);
  });

  it.each([
    { stored: "blue", value: "blue" },
    { stored: "bg-blue-600", value: "blue" },
    { stored: "bg-indigo-500", value: "violet" },
    { stored: "bg-emerald-500", value: "green" },
    { stored: "bg-slate-900", value: "blue" },
    { stored: "bg-orange-500", value: "orange" },
    { stored: "bg-cyan-500", value: "teal" },
    { stored: "BLUE", value: undefined },
    { stored: "#1288e8", value: undefined },
  ])("colour $stored → $value", ({ stored, value }) => {
    expect(findPaletteColor(stored)?.value).toBe(value);
  });

  it("keeps the palette order and hex texts", () => {
    expect(ICON_PALETTE.map((color) => `${color.value} ${color.accent}`)).toEqual([
      "red #ff5b57",
      "orange #ff7a34",
      "amber #ffb83d",
      "lime #78d400",
      "green #05b647",
      "teal #00B7F4",
      "blue #1288e8",
      "violet #8257f4",
      "pink #f45c96",
    ]);
  });
});

describe("pictures", () => {
  it.each([
    ["", 0],
    ["abc", 294],
    ["Demo", 389],
    ["项目", 69479],
    // A character beyond the basic plane counts with its high surrogate only.
    ["😀", 0xd83d],
  ])("title hash of %j is %i", (title, hash) => {
    expect(titleHash(title)).toBe(hash);
  });

  it.each([
    { name: "abc, nothing set", project: { title: "abc" }, icon: "card-sim", color: "#1288e8" },
    { name: "Demo, unknown icon, custom colour", project: { title: "Demo", icon: "nope", iconColor: "#A1b2C3" }, icon: "circle-pile", color: "#A1b2C3" },
    { name: "项目, nothing set", project: { title: "项目" }, icon: "square-centerline-dashed-vertical", color: "#f45c96" },
    { name: "legacy audio icon", project: { title: "abc", icon: "audio", iconColor: "red" }, icon: "audio-lines", color: "#ff5b57" },
    { name: "Bot with a capital is not found", project: { title: "abc", icon: "Bot" }, icon: "card-sim", color: "#1288e8" },
    { name: "legacy slate colour", project: { title: "abc", icon: "bot", iconColor: "bg-slate-900" }, icon: "bot", color: "#1288e8" },
    { name: "BLUE falls back by title", project: { title: "项目", icon: "bot", iconColor: "BLUE" }, icon: "bot", color: "#f45c96" },
    { name: "empty title", project: { title: "" }, icon: "a-arrow-down", color: "#ff5b57" },
  ])("board: $name", ({ project, icon, color }) => {
    expect(boardPicture(project)).toMatchObject({ icon: { name: icon }, color });
  });

  it.each([
    { name: "nothing set", project: {}, icon: "bot", color: "#1288e8" },
    { name: "legacy audio", project: { icon: "audio" }, icon: "audio-lines", color: "#1288e8" },
    { name: "Bot with a capital", project: { icon: "Bot", iconColor: "teal" }, icon: "bot", color: "#00B7F4" },
    { name: "BLUE", project: { icon: "code", iconColor: "BLUE" }, icon: "code", color: "#1288e8" },
    { name: "legacy slate colour", project: { iconColor: "bg-slate-900" }, icon: "bot", color: "#1288e8" },
    { name: "custom colour kept as written", project: { iconColor: "#ABCDEF" }, icon: "bot", color: "#ABCDEF" },
  ])("dialog: $name", ({ project, icon, color }) => {
    expect(dialogPicture(project)).toMatchObject({ icon: { name: icon }, color });
  });

  it("draws the glyph in white on the tile colour", () => {
    const { container } = render(<ProjectIconTile picture={boardPicture({ title: "abc" })} />);
    const tile = container.firstElementChild as HTMLElement;
    expect(tile).toHaveClass("text-white");
    expect(tile.style.backgroundColor).toBe("rgb(18, 136, 232)");
    expect(tile.querySelector("svg")?.getAttribute("data-icon")).toBe("card-sim");
  });
});

describe("picker filter", () => {
  it.each([
    { filter: "", count: 1745, first: "a-arrow-down" },
    { filter: "  ARROW DOWN AZ ", count: 1, first: "arrow-down-az" },
    { filter: "grid2x2-", count: 3, first: "grid2x2-check" },
    { filter: "down01", count: 1, first: "arrow-down01" },
    { filter: "zzzz", count: 0, first: undefined },
  ])("$filter", ({ filter, count, first }) => {
    const result = filterIcons(filter);
    expect(result).toHaveLength(count);
    expect(result[0]?.name).toBe(first);
    expect(result.map((entry) => entry.position)).toEqual([...result.map((entry) => entry.position)].sort((a, b) => a - b));
  });
});
