import { describe, expect, it } from "vitest";
import { createTranslator } from "@/i18n/translate";
import type { AppConfig, LaunchPreset, Project } from "@/model/types";
import { project } from "@/test/builders";
import {
  colorOnCustomOpen,
  draftFromProject,
  editorChoice,
  GLOBAL_EDITOR,
  globalEditorText,
  initialLastCustomColor,
  MISSING_CHOICE,
  newProjectDraft,
  folderTitle,
  projectForSave,
  withCategoryChoice,
  withEditorChoice,
  withPresetAdded,
  withPresetRemoved,
} from "./draft";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const start: LaunchPreset = { id: "s", name: "Start", command: "./start.sh" };

function stored(extra: Partial<Project> & Record<string, unknown> = {}): Project {
  return project("p", { title: "App", path: "/work/app", presets: [start], defaultPresetId: "s", ...extra });
}

describe("draft of a new project", () => {
  it("is the robot on blue with one Start preset as default and nothing else chosen", () => {
    const draft = newProjectDraft();
    const preset = draft.presets[0]!;
    expect(draft).toEqual({
      id: expect.stringMatching(UUID),
      title: "",
      description: "",
      path: "",
      url: "",
      icon: "bot",
      iconColor: "blue",
      presets: [{ id: expect.stringMatching(UUID), name: "Start", command: "./start.sh" }],
      defaultPresetId: preset.id,
    });
    expect(draft).not.toHaveProperty("categoryId");
    expect(draft).not.toHaveProperty("editorId");
    expect(preset.id).not.toBe(draft.id);
    expect(newProjectDraft().id).not.toBe(draft.id);
  });
});

describe("draft of an existing project", () => {
  it.each([
    { name: "palette value", iconColor: "teal", expected: "teal" },
    { name: "legacy class name", iconColor: "bg-emerald-500", expected: "green" },
    { name: "legacy slate", iconColor: "bg-slate-900", expected: "blue" },
    { name: "custom colour, any case", iconColor: "#AbCdEf", expected: "#AbCdEf" },
    { name: "unknown value, kept", iconColor: "BLUE", expected: "BLUE" },
    { name: "no colour", iconColor: null, expected: "blue" },
    { name: "empty colour", iconColor: "", expected: "blue" },
  ])("reads the colour: $name", ({ iconColor, expected }) => {
    expect(draftFromProject(stored({ iconColor })).iconColor).toBe(expected);
  });

  it.each([
    { icon: null, expected: "bot" },
    { icon: "", expected: "bot" },
    { icon: "Bot", expected: "Bot" },
    { icon: "terminal", expected: "terminal" },
  ])("keeps icon $icon as $expected", ({ icon, expected }) => {
    expect(draftFromProject(stored({ icon })).icon).toBe(expected);
  });

  it("gives a project without presets a Start preset as its default", () => {
    const draft = draftFromProject(stored({ presets: [], defaultPresetId: null }));
    expect(draft.presets).toEqual([{ id: expect.stringMatching(UUID), name: "Start", command: "./start.sh" }]);
    expect(draft.defaultPresetId).toBe(draft.presets[0]!.id);
  });

  it.each([
    { defaultPresetId: undefined, expected: "s" },
    { defaultPresetId: null, expected: "s" },
    { defaultPresetId: "", expected: "s" },
    { defaultPresetId: "dev", expected: "dev" },
  ])("takes default preset $defaultPresetId as $expected", ({ defaultPresetId, expected }) => {
    const presets = [start, { id: "dev", name: "Dev", command: "pnpm dev" }];
    expect(draftFromProject(stored({ presets, defaultPresetId })).defaultPresetId).toBe(expected);
  });

  it("carries every field it has no control for, and does not share presets with the original", () => {
    const original = stored({ url: "https://example.com", categoryId: "work", editorId: "code", futureField: { a: 1 } });
    const draft = draftFromProject(original);
    expect(draft).toMatchObject({ url: "https://example.com", categoryId: "work", editorId: "code", futureField: { a: 1 } });
    draft.presets[0]!.command = "changed";
    expect(original.presets[0]!.command).toBe("./start.sh");
  });
});

describe("custom colour popover", () => {
  it.each([
    { name: "teal opens as its hex, written as the palette writes it", iconColor: "teal", last: "#123456", expected: "#00B7F4" },
    { name: "blue opens as its hex", iconColor: "blue", last: "#123456", expected: "#1288e8" },
    { name: "a custom colour is kept", iconColor: "#00ff00", last: "#123456", expected: "#00ff00" },
    { name: "an unknown value takes the last custom colour", iconColor: "BLUE", last: "#123456", expected: "#123456" },
  ])("$name", ({ iconColor, last, expected }) => {
    expect(colorOnCustomOpen(iconColor, last)).toBe(expected);
  });

  it.each([
    { iconColor: "#A1B2C3", expected: "#A1B2C3" },
    { iconColor: "teal", expected: "#1288e8" },
    { iconColor: "#abc", expected: "#1288e8" },
  ])("last custom colour starts from $iconColor as $expected", ({ iconColor, expected }) => {
    expect(initialLastCustomColor(iconColor)).toBe(expected);
  });
});

describe("presets in the dialog", () => {
  it("appends blank rows and never removes the Start preset", () => {
    const draft = withPresetAdded(stored());
    expect(draft.presets).toEqual([start, { id: expect.stringMatching(UUID), name: "", command: "" }]);
    expect(withPresetRemoved(draft, "s")).toBe(draft);
  });

  it("makes Start the default when the default row is removed", () => {
    const draft = stored({ presets: [start, { id: "dev", name: "Dev", command: "x" }, { id: "b", name: "B", command: "y" }], defaultPresetId: "dev" });
    expect(withPresetRemoved(draft, "b").defaultPresetId).toBe("dev");
    const removed = withPresetRemoved(draft, "dev");
    expect(removed.defaultPresetId).toBe("s");
    expect(removed.presets.map((preset) => preset.id)).toEqual(["s", "b"]);
  });
});

describe("save", () => {
  it.each([
    { path: "~", home: "/home/ann", stored: "/home/ann" },
    { path: "~/code/app", home: "/home/ann/", stored: "/home/ann/code/app" },
    { path: "/srv/app", home: "/home/ann", stored: "/srv/app" },
    { path: "~user/app", home: "/home/ann", stored: null },
  ])("stores $path as $stored with the home folder $home", ({ path, home, stored: expected }) => {
    const result = projectForSave(stored({ path }), home);
    expect(result.ok ? result.project.path : null).toBe(expected);
  });

  it.each([
    { path: "/home/ann/code/my-app", title: "my-app" },
    { path: "/home/ann/code/my-app/", title: "my-app" },
    { path: "/", title: "" },
    { path: "/home/..", title: "" },
  ])("names the folder $path $title", ({ path, title }) => {
    expect(folderTitle(path)).toBe(title);
  });

  it.each([
    { name: "an empty title", change: { title: "" }, error: "projectTitleRequired" },
    { name: "a title of blanks", change: { title: " \t " }, error: "projectTitleRequired" },
    { name: "blank title and path: the title first", change: { title: " ", path: "" }, error: "projectTitleRequired" },
    { name: "a blank path", change: { path: "   " }, error: "projectPathRequired" },
    { name: "a relative path", change: { path: "relative/dir" }, error: "folderNotAbsolute" },
    { name: "a path that reads as an option", change: { path: "-rf" }, error: "folderNotAbsolute" },
    { name: "~ without a known home", change: { path: "~/code" }, error: "folderNotAbsolute" },
    {
      name: "a row with a command but no name",
      change: { presets: [start, { id: "m", name: "  ", command: "make" }] },
      error: "presetNameRequired",
    },
  ])("refuses $name", ({ change, error }) => {
    expect(projectForSave(stored(change))).toEqual({ ok: false, error });
  });

  it("stores text exactly as typed and exempts the Start preset from the name rule", () => {
    const draft = stored({ title: "  My App ", path: " /work/my app ", description: " two\nlines ", presets: [{ id: "s", name: "", command: " ./run " }] });
    const result = projectForSave(draft);
    expect(result).toEqual({ ok: true, project: draft });
  });

  it("drops additional rows left blank, keeps those with a name or a command", () => {
    const presets = [
      start,
      { id: "dev", name: "Dev", command: "" },
      { id: "empty", name: "", command: "" },
      { id: "blank", name: "  ", command: " " },
      { id: "test", name: "Test", command: "pnpm test" },
    ];
    const result = projectForSave(stored({ presets, defaultPresetId: "test" }));
    expect(result.ok && result.project.presets.map((preset) => preset.id)).toEqual(["s", "dev", "test"]);
    expect(result.ok && result.project.defaultPresetId).toBe("test");
  });

  it.each([
    { name: "a dropped row", defaultPresetId: "empty" },
    { name: "nothing", defaultPresetId: "gone" },
  ])("falls back to Start when the default names $name", ({ defaultPresetId }) => {
    const presets = [start, { id: "empty", name: "", command: "" }];
    const result = projectForSave(stored({ presets, defaultPresetId }));
    expect(result.ok && result.project.defaultPresetId).toBe("s");
  });

  it("leaves absent category and editor out and keeps chosen ones", () => {
    const absent = projectForSave(stored({ categoryId: null, editorId: undefined }));
    expect(absent.ok && Object.keys(absent.project)).not.toContain("categoryId");
    expect(absent.ok && Object.keys(absent.project)).not.toContain("editorId");
    const chosen = projectForSave(stored({ categoryId: "work", editorId: "code" }));
    expect(chosen.ok && chosen.project).toMatchObject({ categoryId: "work", editorId: "code" });
  });
});

describe("editor drop-down", () => {
  const editors = [
    { id: "code", name: "VS Code", command: "code", args: [] },
    { id: "nameless", name: "", command: "vim", args: [] },
  ];
  it.each([
    { language: "zh-CN", defaultEditorId: "code", text: "使用全局设置（VS Code）" },
    { language: "en-US", defaultEditorId: "code", text: "Use global settings (VS Code)" },
    { language: "zh-CN", defaultEditorId: "nameless", text: "使用全局设置" },
    { language: "zh-CN", defaultEditorId: "removed", text: "使用全局设置" },
    { language: "en-US", defaultEditorId: null, text: "Use global settings" },
  ])("reads $text for default $defaultEditorId in $language", ({ language, defaultEditorId, text }) => {
    expect(globalEditorText({ editors, defaultEditorId }, createTranslator(language))).toBe(text);
  });

  it("keeps an editor id that names nothing until another entry is chosen", () => {
    const config: Pick<AppConfig, "editors"> = { editors };
    const draft = stored({ editorId: "removed" });
    expect(editorChoice(draft, config)).toBe(MISSING_CHOICE);
    expect(withEditorChoice(draft, MISSING_CHOICE).editorId).toBe("removed");
    expect(withEditorChoice(draft, GLOBAL_EDITOR)).not.toHaveProperty("editorId");
    expect(withEditorChoice(draft, "editor:code").editorId).toBe("code");
    expect(withCategoryChoice(stored({ categoryId: "work" }), "none")).not.toHaveProperty("categoryId");
  });
});
