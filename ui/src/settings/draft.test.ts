import { describe, expect, it } from "vitest";
import { SYSTEM_FONT } from "@/model/appearance";
import type { AppConfig, EditorPreset, TerminalPreset } from "@/model/types";
import {
  addEditor,
  addTerminal,
  appliedConfig,
  backupFileName,
  chooseEditor,
  chooseTerminal,
  configSizeBytes,
  deleteEditor,
  deleteTerminal,
  formatSize,
  initialDraft,
  type SettingsDraft,
} from "./draft";
import { chosenExecutable, editorSubtitle, executableDisplayName, terminalSubtitle } from "./executables";
import { config, project } from "@/test/builders";

const editor = (id: string, args: string[] = ["{path}"]): EditorPreset => ({ id, name: id, command: id, args });
const custom = (id: string, command = `/opt/${id}`): TerminalPreset => ({ id, name: id, kind: "custom", command });
const system: TerminalPreset = { id: "system", name: "系统默认终端", kind: "system", command: "" };

function draftOf(extra: Partial<SettingsDraft>): SettingsDraft {
  return { ...initialDraft(config()), ...extra };
}

describe("executable display name", () => {
  it.each([
    ["/Applications/Visual Studio Code.app", "Visual Studio Code"],
    ["/usr/local/bin/code", "VS Code"],
    ["/Applications/iTerm.app", "iTerm"],
    ["/opt/tools/run.sh", "run"],
    ["/Applications/iTerm2.app/Contents/MacOS/iTerm2", "iTerm"],
    ["/Applications/Cursor.APP/", "Cursor"],
    ["/Applications/my.tool.app", "my"],
    ["C:\\Program Files\\Warp\\warp.exe", "Warp"],
    ["/usr/bin/python3.11", "python3"],
    ["/usr/bin/TABBY", "Tabby"],
    ["/usr/bin/terminal", "Terminal"],
    ["/usr/bin/zed", "Zed"],
    ["/usr/bin/Cursor", "Cursor"],
    ["/usr/bin/kitty", "kitty"],
    ["", "Editor"],
    ["//\\//", "Editor"],
  ])("%s is listed as %s", (path, name) => {
    expect(executableDisplayName(path)).toBe(name);
  });
});

describe("a chosen file", () => {
  it.each([
    {
      case: "a program is itself, named by its path",
      path: "/opt/tools/fancy-editor",
      entry: null,
      chosen: { name: "fancy-editor", command: "/opt/tools/fancy-editor" },
    },
    {
      case: "a .desktop file stands for its application's Name and Exec",
      path: "/usr/share/applications/code.desktop",
      entry: { name: " Visual Studio Code ", exec: "/usr/share/code/code --new-window", program: "/usr/share/code/code", args: ["--new-window", "{path}"] },
      chosen: { name: "Visual Studio Code", command: "/usr/share/code/code", args: ["--new-window", "{path}"] },
    },
    {
      case: "a .desktop file without a Name is named by its file name",
      path: "/home/me/.local/share/applications/code.desktop",
      entry: { name: "", exec: "code", program: "code", args: [] },
      chosen: { name: "VS Code", command: "code", args: [] },
    },
  ])("$case", ({ path, entry, chosen }) => {
    expect(chosenExecutable(path, entry)).toEqual(chosen);
  });

  it("gives an editor from an application entry the folder where the entry takes a file, else last", () => {
    const start = draftOf({ editors: [], defaultEditorId: null });
    const withCode = addEditor(start, { name: "Code", command: "/usr/bin/code", args: ["--new-window", "{path}", "--wait"] }, "a");
    const withTool = addEditor(withCode, { name: "Tool", command: "tool", args: ["--flag"] }, "b");
    const plain = addEditor(withTool, { name: "Plain", command: "/usr/bin/plain" }, "c");
    expect(plain.editors.map((entry) => entry.args)).toEqual([["{path}"], ["--flag", "{path}"], ["--new-window", "{path}", "--wait"]]);
  });

  it("keeps an editor's arguments when it is pointed at a plain program, and takes an entry's", () => {
    const start = draftOf({ editors: [editor("e", ["-n", "{path}"])], defaultEditorId: "e" });
    const plain = chooseEditor(start, "e", { name: "Other", command: "/usr/bin/other" });
    expect(plain.editors).toEqual([{ id: "e", name: "Other", command: "/usr/bin/other", args: ["-n", "{path}"] }]);
    const entry = chooseEditor(start, "e", { name: "Code", command: "code", args: ["--reuse-window", "{path}"] });
    expect(entry.editors[0]!.args).toEqual(["--reuse-window", "{path}"]);
  });

  it("makes a terminal of an entry's program alone, since the terminal is handed the script itself", () => {
    const chosen = chosenExecutable("/usr/share/applications/org.gnome.Terminal.desktop", {
      name: "Terminal",
      exec: "gnome-terminal --window",
      program: "gnome-terminal",
      args: ["--window"],
    });
    const next = addTerminal(draftOf({}), chosen, "t");
    expect(next.terminals[0]).toEqual({ id: "t", name: "Terminal", kind: "custom", command: "gnome-terminal" });
  });
});

describe("subtitles", () => {
  const resolved = new Map<string, string | null>([
    ["code", "/usr/bin/code"],
    ["zed", null],
  ]);
  it.each([
    { command: "code", subtitle: "/usr/bin/code" },
    { command: "zed", subtitle: "zed" },
    { command: "cursor", subtitle: "cursor" },
    { command: "Code", subtitle: "Code" },
    { command: "/opt/code/bin/code", subtitle: "/opt/code/bin/code" },
    { command: "subl", subtitle: "subl" },
  ])("an editor running $command shows $subtitle", ({ command, subtitle }) => {
    expect(editorSubtitle({ command }, resolved)).toBe(subtitle);
  });

  it.each([
    { terminal: { kind: "custom", command: "/usr/bin/kitty" }, found: "konsole", subtitle: "/usr/bin/kitty" },
    { terminal: { kind: "system", command: "" }, found: "konsole", subtitle: "konsole" },
    { terminal: { kind: "system", command: "" }, found: null, subtitle: "GNOME Terminal" },
    { terminal: { kind: "iterm", command: "iTerm" }, found: "xterm", subtitle: "xterm" },
  ])("a $terminal.kind terminal with $found found shows $subtitle", ({ terminal, found, subtitle }) => {
    expect(terminalSubtitle(terminal, found)).toBe(subtitle);
  });
});

describe("the draft at opening", () => {
  it("offers Zed, VS Code and Cursor when there is no editor, Zed as the default", () => {
    const draft = initialDraft(config());
    expect(draft.editors.map((entry) => [entry.id, entry.name, entry.command, entry.args])).toEqual([
      ["zed", "Zed", "zed", ["{path}"]],
      ["code", "VS Code", "code", ["{path}"]],
      ["cursor", "Cursor", "cursor", ["{path}"]],
    ]);
    expect(draft.defaultEditorId).toBe("zed");
  });

  it("gives editors without arguments the folder and keeps the stored default", () => {
    const draft = initialDraft(config({ editors: [editor("a", ["--wait"]), editor("b", [])], defaultEditorId: "b" }));
    expect(draft.editors.map((entry) => entry.args)).toEqual([["--wait"], ["{path}"]]);
    expect(draft.defaultEditorId).toBe("b");
  });

  it.each([
    { case: "without the built-in terminal puts it first, the run panel after it", terminals: [custom("k")], defaultId: "k", ids: ["system", "orvik-panel", "k"] },
    { case: "with the built-in terminal keeps the order", terminals: [custom("k"), system], defaultId: "system", ids: ["k", "system", "orvik-panel"] },
    {
      case: "with the run panel stored keeps it where it is",
      terminals: [{ id: "orvik-panel", name: "Orvik 运行面板", kind: "orvik", command: "" }, system],
      defaultId: "orvik-panel",
      ids: ["orvik-panel", "system"],
    },
  ])("a terminal list $case", ({ terminals, defaultId, ids }) => {
    const draft = initialDraft(config({ terminals, defaultTerminalId: defaultId }));
    expect(draft.terminals.map((terminal) => terminal.id)).toEqual(ids);
    expect(draft.defaultTerminalId).toBe(defaultId);
  });

  it("normalises the appearance and keeps the colour mode", () => {
    const draft = initialDraft(
      config({ appearance: { themeColor: "emerald", interfaceFont: "system", colorMode: "dark", language: "fr" } }),
    );
    expect(draft.appearance).toEqual({ themeColor: "green", interfaceFont: SYSTEM_FONT, colorMode: "dark", language: "zh-CN" });
  });
});

describe("editing editors", () => {
  it("falls back to the first editor when the default goes, to none after the last, and takes the next added", () => {
    let draft = draftOf({ editors: [editor("a"), editor("b"), editor("c")], defaultEditorId: "b" });
    draft = deleteEditor(draft, "a");
    expect(draft.defaultEditorId).toBe("b");
    draft = deleteEditor(draft, "b");
    expect([draft.editors.map((entry) => entry.id), draft.defaultEditorId]).toEqual([["c"], "c"]);
    draft = deleteEditor(draft, "c");
    expect([draft.editors, draft.defaultEditorId]).toEqual([[], null]);
    draft = addEditor(draft, { name: "New", command: "/usr/bin/new" }, "n");
    expect(draft.defaultEditorId).toBe("n");
    draft = addEditor(draft, { name: "Second", command: "/usr/bin/second" }, "s");
    expect([draft.editors.map((entry) => entry.id), draft.defaultEditorId]).toEqual([["s", "n"], "n"]);
  });

  it("makes a new editor the default when the stored default names no editor", () => {
    const draft = addEditor(draftOf({ editors: [editor("a")], defaultEditorId: "gone" }), { name: "N", command: "n" }, "n");
    expect(draft.defaultEditorId).toBe("n");
  });
});

describe("editing terminals", () => {
  it.each([
    { case: "the default custom terminal falls back to the built-in one", terminals: [custom("a"), custom("b"), system], defaultId: "b", remove: "b", ids: ["a", "system"], next: "system" },
    { case: "another terminal leaves the default", terminals: [custom("a"), system], defaultId: "system", remove: "a", ids: ["system"], next: "system" },
    { case: "without a built-in one the default falls to the first", terminals: [custom("a"), custom("b")], defaultId: "a", remove: "a", ids: ["b"], next: "b" },
    { case: "the last one leaves none", terminals: [custom("a")], defaultId: "a", remove: "a", ids: [], next: null },
    { case: "the built-in terminal is never removed", terminals: [custom("a"), system], defaultId: "system", remove: "system", ids: ["a", "system"], next: "system" },
    { case: "a terminal of another kind is never removed", terminals: [{ ...custom("i"), kind: "iterm" }, system], defaultId: "i", remove: "i", ids: ["i", "system"], next: "i" },
  ])("removing $case", ({ terminals, defaultId, remove, ids, next }) => {
    const draft = deleteTerminal(draftOf({ terminals, defaultTerminalId: defaultId }), remove);
    expect(draft.terminals.map((terminal) => terminal.id)).toEqual(ids);
    expect(draft.defaultTerminalId).toBe(next);
  });

  it("puts a new terminal first and keeps the default; choosing makes a terminal custom", () => {
    const start = draftOf({ terminals: [system], defaultTerminalId: "system" });
    const added = addTerminal(start, { name: "kitty", command: "/usr/bin/kitty" }, "k");
    expect(added.terminals.map((terminal) => terminal.id)).toEqual(["k", "system"]);
    expect(added.defaultTerminalId).toBe("system");
    const chosen = chooseTerminal(draftOf({ terminals: [{ id: "x", name: "X", kind: "iterm", command: "" }] }), "x", { name: "foot", command: "/usr/bin/foot" });
    expect(chosen.terminals[0]).toEqual({ id: "x", name: "foot", kind: "custom", command: "/usr/bin/foot" });
  });
});

describe("the applied configuration", () => {
  it("replaces the six draft fields of the held configuration and keeps everything else", () => {
    const opened = config({ projects: [project("mine")], editors: [editor("a")], defaultEditorId: "a" });
    const draft = addTerminal(deleteEditor(initialDraft(opened), "a"), { name: "kitty", command: "/usr/bin/kitty" }, "k");
    draft.defaultTerminalId = "k";
    draft.appearance = { ...draft.appearance, themeColor: "violet", language: "en-US" };
    // An agent added a project and a category while the dialog was open.
    const held = {
      ...opened,
      projects: [project("mine"), project("agent")],
      categories: [...opened.categories, { id: "c3", name: "Agents" }],
      futureField: { kept: true },
    } as AppConfig;

    const applied = appliedConfig(held, draft);
    expect(applied.projects.map((entry) => entry.id)).toEqual(["mine", "agent"]);
    expect(applied.categories.map((entry) => entry.id)).toEqual(["category-1", "category-2", "c3"]);
    expect((applied as unknown as { futureField: unknown }).futureField).toEqual({ kept: true });
    expect(applied.editors).toEqual([]);
    expect("defaultEditorId" in applied).toBe(false);
    expect(applied.terminals.map((terminal) => terminal.id)).toEqual(["k", "system", "orvik-panel"]);
    expect(applied.defaultTerminalId).toBe("k");
    expect(applied.terminal).toEqual({ kind: "custom", command: "/usr/bin/kitty" });
    expect(applied.appearance).toMatchObject({ themeColor: "violet", language: "en-US" });
  });

  it.each([
    { terminal: system, legacy: { kind: "system", command: "" } },
    { terminal: { ...custom("c"), command: " /usr/bin/foot " }, legacy: { kind: "custom", command: " /usr/bin/foot " } },
    { terminal: { id: "x", name: "x", kind: "", command: "ignored" }, legacy: { kind: "system", command: "" } },
    { terminal: { id: "x", name: "x", kind: "iterm", command: "ignored" }, legacy: { kind: "iterm", command: "" } },
    // Launches then go to the run panel; older readers take the kind for the system terminal.
    { terminal: { id: "orvik-panel", name: "Orvik 运行面板", kind: "orvik", command: "" }, legacy: { kind: "orvik", command: "" } },
  ])("mirrors the default terminal $terminal.kind into the single-terminal field", ({ terminal, legacy }) => {
    const draft = draftOf({ terminals: [terminal], defaultTerminalId: terminal.id });
    expect(appliedConfig(config(), draft).terminal).toEqual(legacy);
  });
});

describe("backups", () => {
  it.each([
    [0, "0", "B"],
    [900, "900", "B"],
    [1023, "1023", "B"],
    [1024, "1.0", "KB"],
    [1536, "1.5", "KB"],
    [2457, "2.4", "KB"],
    [1024 * 1024, "1.0", "MB"],
    [2.5 * 1024 * 1024, "2.5", "MB"],
  ])("%i bytes show as %s %s", (bytes, value, unit) => {
    expect(formatSize(bytes)).toEqual({ value, unit });
  });

  it("measures compact JSON in UTF-8 bytes, not characters", () => {
    const latin = configSizeBytes(config({ projects: [project("p", { title: "ab" })] }));
    const chinese = configSizeBytes(config({ projects: [project("p", { title: "项目" })] }));
    expect(chinese - latin).toBe(4);
    // The default record alone: its Chinese names take three bytes a character.
    expect(configSizeBytes(config())).toBe(JSON.stringify(config()).length + 20);
  });

  it("names an export after the whole seconds of its moment", () => {
    expect(backupFileName(new Date(1_700_000_000_999))).toBe("orvik-config-1700000000.json");
  });
});
