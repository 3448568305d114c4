import { describe, expect, it } from "vitest";
import { defaultConfig } from "./defaults";
import { normalizeConfig } from "./normalize";
import type { AppConfig } from "./types";
import { project } from "@/test/builders";

const SYSTEM = { id: "system", name: "系统默认终端", kind: "system", command: "" };
const LEGACY = { id: "legacy-terminal", name: "自定义终端", kind: "custom", command: "wezterm" };

describe("normalizeConfig: terminals", () => {
  it.each([
    {
      name: "empty list, no default, custom legacy terminal → legacy first and default",
      input: { terminals: [], terminal: { kind: "custom", command: "wezterm" } },
      terminals: [LEGACY, SYSTEM],
      defaultTerminalId: "legacy-terminal",
      terminal: { kind: "custom", command: "wezterm" },
    },
    {
      name: "empty list, default 'system', custom legacy terminal → same two, system default",
      input: { terminals: [], defaultTerminalId: "system", terminal: { kind: "custom", command: "wezterm" } },
      terminals: [LEGACY, SYSTEM],
      defaultTerminalId: "system",
      terminal: { kind: "system", command: "" },
    },
    {
      name: "custom legacy terminal with a blank command is not carried over",
      input: { terminals: [], terminal: { kind: "custom", command: "   " } },
      terminals: [SYSTEM],
      defaultTerminalId: "system",
      terminal: { kind: "system", command: "" },
    },
    {
      name: "missing list and missing legacy terminal → built-in list",
      input: {},
      terminals: [SYSTEM],
      defaultTerminalId: "system",
      terminal: { kind: "system", command: "" },
    },
    {
      name: "a stored list is kept and the default found by id",
      input: {
        terminals: [SYSTEM, { id: "k", name: "Kitty", kind: "custom", command: "kitty" }],
        defaultTerminalId: "k",
        terminal: { kind: "system", command: "" },
      },
      terminals: [SYSTEM, { id: "k", name: "Kitty", kind: "custom", command: "kitty" }],
      defaultTerminalId: "k",
      terminal: { kind: "custom", command: "kitty" },
    },
    {
      name: "unknown default id falls back to the entry matching the legacy terminal",
      input: {
        terminals: [SYSTEM, { id: "k", name: "Kitty", kind: "custom", command: "kitty" }],
        defaultTerminalId: "gone",
        terminal: { kind: "custom", command: "kitty" },
      },
      terminals: [SYSTEM, { id: "k", name: "Kitty", kind: "custom", command: "kitty" }],
      defaultTerminalId: "k",
      terminal: { kind: "custom", command: "kitty" },
    },
    {
      name: "nothing matches → the first terminal",
      input: {
        terminals: [{ id: "a", name: "A", kind: "custom", command: "alacritty" }, SYSTEM],
        defaultTerminalId: null,
        terminal: { kind: "custom", command: "foot" },
      },
      terminals: [{ id: "a", name: "A", kind: "custom", command: "alacritty" }, SYSTEM],
      defaultTerminalId: "a",
      terminal: { kind: "custom", command: "alacritty" },
    },
  ])("$name", ({ input, terminals, defaultTerminalId, terminal }) => {
    const result = normalizeConfig(input);
    expect(result.terminals).toEqual(terminals);
    expect(result.defaultTerminalId).toBe(defaultTerminalId);
    expect(result.terminal).toEqual(terminal);
  });

  it("copies the terminal list rather than sharing it with the input", () => {
    const input = { terminals: [{ ...SYSTEM }] };
    const result = normalizeConfig(input);
    result.terminals[0]!.name = "changed";
    expect(input.terminals[0]!.name).toBe("系统默认终端");
  });
});

describe("normalizeConfig: categories and projects", () => {
  it.each([
    { name: "missing categories → the two defaults", categories: undefined, expected: ["category-1", "category-2"] },
    { name: "not a list → the two defaults", categories: "x", expected: ["category-1", "category-2"] },
    { name: "an empty list stays empty", categories: [], expected: [] },
    { name: "a stored list is kept in order", categories: [{ id: "b", name: "B" }, { id: "a", name: "A" }], expected: ["b", "a"] },
  ])("$name", ({ categories, expected }) => {
    expect(normalizeConfig({ categories }).categories.map((category) => category.id)).toEqual(expected);
  });

  it.each([
    { name: "existing category is kept", categoryId: "work", kept: true },
    { name: "dangling category is removed", categoryId: "deleted", kept: false },
    { name: "null category is removed", categoryId: null, kept: false },
  ])("$name", ({ categoryId, kept }) => {
    const result = normalizeConfig({ categories: [{ id: "work", name: "Work" }], projects: [project("p", { categoryId })] });
    const [normalized] = result.projects;
    expect("categoryId" in normalized!).toBe(kept);
    if (kept) expect(normalized!.categoryId).toBe(categoryId);
  });

  it("leaves projects without a category untouched and keeps their order", () => {
    const projects = [project("a"), project("b", { categoryId: "category-2" }), project("c")];
    expect(normalizeConfig({ projects }).projects).toEqual(projects);
  });

  it("replaces lists that are not lists (e.g. from hand-edited preview storage)", () => {
    const result = normalizeConfig({ projects: { a: 1 }, editors: "vim" });
    expect(result.projects).toEqual([]);
    expect(result.editors).toEqual([]);
  });
});

describe("normalizeConfig: the record as a whole", () => {
  it.each([
    { name: "empty object", input: {} },
    { name: "not an object", input: null },
    { name: "only projects", input: { projects: [project("x")] } },
    { name: "empty terminal list", input: { terminals: [], defaultTerminalId: "nope", terminal: undefined } },
  ])("always carries categories, terminals, defaultTerminalId and terminal ($name)", ({ input }) => {
    const result = normalizeConfig(input);
    expect(Array.isArray(result.categories)).toBe(true);
    expect(result.terminals.length).toBeGreaterThan(0);
    expect(result.terminals.map((terminal) => terminal.id)).toContain(result.defaultTerminalId);
    const chosen = result.terminals.find((terminal) => terminal.id === result.defaultTerminalId)!;
    expect(result.terminal).toEqual({ kind: chosen.kind, command: chosen.command });
  });

  it("carries fields it does not know", () => {
    const result = normalizeConfig({ ...defaultConfig(), version: 3, defaultEditorId: "code" } as AppConfig);
    expect(result).toMatchObject({ version: 3, defaultEditorId: "code" });
  });

  it("normalises the appearance", () => {
    const result = normalizeConfig({ appearance: { themeColor: "emerald", interfaceFont: "system", language: "fr" } });
    expect(result.appearance).toMatchObject({ themeColor: "green", colorMode: "light", language: "zh-CN" });
    expect(result.appearance.interfaceFont).toContain("BlinkMacSystemFont");
  });

  it("is stable: normalising twice changes nothing more", () => {
    const once = normalizeConfig({ terminals: [], terminal: { kind: "custom", command: "kitty" }, projects: [project("p", { categoryId: "zz" })] });
    expect(normalizeConfig(once)).toEqual(once);
  });
});
