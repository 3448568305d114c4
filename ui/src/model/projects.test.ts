import { describe, expect, it } from "vitest";
import { displayPath, launchButtonState, presetToLaunch, resolveEditor } from "./projects";
import type { EditorPreset, LaunchPreset, Project } from "./types";

describe("displayed path", () => {
  it.each([
    { path: "/Users/ann/dev/app", home: null, shown: "~/dev/app" },
    { path: "/Users/ann", home: null, shown: "~" },
    { path: "/home/ann/dev/app", home: "/home/ann", shown: "~/dev/app" },
    { path: "/home/ann", home: "/home/ann/", shown: "~" },
    { path: "/home/ann2/dev", home: "/home/ann", shown: "/home/ann2/dev" },
    { path: "/home/ann/dev/app", home: null, shown: "/home/ann/dev/app" },
    { path: "/srv/Users/ann/x", home: "/home/ann", shown: "/srv/Users/ann/x" },
    { path: "/Users/", home: null, shown: "/Users/" },
    { path: "relative/dir", home: "/home/ann", shown: "relative/dir" },
    { path: "/anything", home: "/", shown: "/anything" },
  ])("$path with home $home → $shown", ({ path, home, shown }) => {
    expect(displayPath(path, home)).toBe(shown);
  });
});

const start: LaunchPreset = { id: "s", name: "Start", command: "./start.sh" };
const test: LaunchPreset = { id: "t", name: "Test", command: "npm test" };
const blank: LaunchPreset = { id: "b", name: "Blank", command: "   " };
const unnamed: LaunchPreset = { id: "u", name: "", command: "make" };

describe("launch button", () => {
  it.each([
    { name: "one runnable default", presets: [start], defaultId: "s", label: "Start", enabled: true, menu: ["Start"], menuEnabled: true },
    { name: "two runnable presets", presets: [start, test], defaultId: "s", label: "Start", enabled: true, menu: ["Start", "Test"], menuEnabled: true },
    { name: "the only preset is blank", presets: [blank], defaultId: "b", label: "Blank", enabled: false, menu: [], menuEnabled: false },
    { name: "blank default beside two runnable", presets: [blank, start, test], defaultId: "b", label: "Blank", enabled: false, menu: ["Start", "Test"], menuEnabled: true },
    { name: "no default preset", presets: [start, test], defaultId: null, label: "", enabled: false, menu: ["Start", "Test"], menuEnabled: true },
    { name: "default names a removed preset", presets: [start], defaultId: "gone", label: "", enabled: false, menu: ["Start"], menuEnabled: true },
    { name: "unnamed default", presets: [unnamed], defaultId: "u", label: "", enabled: true, menu: [""], menuEnabled: true },
    { name: "no presets", presets: [], defaultId: null, label: "", enabled: false, menu: [], menuEnabled: false },
  ])("$name", ({ presets, defaultId, label, enabled, menu, menuEnabled }) => {
    const state = launchButtonState({ presets, defaultPresetId: defaultId });
    expect(state.label).toBe(label);
    expect(state.enabled).toBe(enabled);
    expect(state.menu.map((preset) => preset.name)).toEqual(menu);
    expect(state.menuEnabled).toBe(menuEnabled);
  });

  it.each([
    { name: "the default", presetId: undefined, expected: "s" },
    { name: "the chosen one", presetId: "t", expected: "t" },
    { name: "a chosen blank one", presetId: "b", expected: undefined },
    { name: "a chosen one that is gone", presetId: "x", expected: undefined },
  ])("launches $name", ({ presetId, expected }) => {
    expect(presetToLaunch({ presets: [start, test, blank], defaultPresetId: "s" }, presetId)?.id).toBe(expected);
  });
});

describe("editor of a project", () => {
  const code: EditorPreset = { id: "code", name: "VS Code", command: "code", args: ["{path}"] };
  const zed: EditorPreset = { id: "zed", name: "Zed", command: "zed", args: ["{path}"] };
  const project = (editorId?: string | null): Pick<Project, "editorId"> => ({ editorId });

  it.each([
    { name: "its own editor", editorId: "zed", defaultId: "code", expected: "zed" },
    { name: "the default when it has none", editorId: null, defaultId: "code", expected: "code" },
    { name: "the default when its choice is empty", editorId: "", defaultId: "code", expected: "code" },
    { name: "none for a removed editor, even with a default", editorId: "removed", defaultId: "code", expected: undefined },
    { name: "none when the default is removed", editorId: undefined, defaultId: "removed", expected: undefined },
    { name: "none without any choice", editorId: undefined, defaultId: null, expected: undefined },
  ])("$name", ({ editorId, defaultId, expected }) => {
    expect(resolveEditor(project(editorId), { editors: [code, zed], defaultEditorId: defaultId })?.id).toBe(expected);
  });
});
