import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SYSTEM_FONT } from "@/model/appearance";
import { defaultConfig } from "@/model/defaults";
import type { AppConfig, McpStatus, Project } from "@/model/types";
import { installFakeDesktop, type FakeDesktop } from "@/test/bridge";
import * as build from "@/test/builders";
import { renderWindow } from "@/test/renderApp";
import { SettingsDialog } from "./SettingsDialog";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  for (const kind of ["success", "error", "info"] as const) vi.mocked(toast[kind]).mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const project = (id: string): Project => build.project(id, { title: `Project ${id}` });

const config = (extra: Partial<AppConfig> = {}): AppConfig => build.config({ projects: [project("a")], ...extra });

type ShellAnswers = Record<string, (args: Record<string, unknown> | undefined) => unknown>;

/** Answers shell services by name; anything else answers null, as a cancelled dialog does. */
function answerShell(desktop: FakeDesktop, answers: ShellAnswers) {
  desktop.shell.mockImplementation(async (service: string, args?: object) => {
    const answer = answers[service];
    return answer ? answer(args as Record<string, unknown> | undefined) : null;
  });
}

function shellCalls(desktop: FakeDesktop, service: string) {
  return desktop.shell.mock.calls.filter(([name]) => name === service).map(([, args]) => args);
}

/** The dialog on its own over a fake desktop, as the window would mount it. */
function renderDialog(stored: AppConfig, answers: ShellAnswers = {}, prepare: (desktop: FakeDesktop) => void = () => {}) {
  const desktop = installFakeDesktop(stored);
  answerShell(desktop, answers);
  prepare(desktop);
  const onSave = vi.fn(async (next: AppConfig) => {
    await desktop.invoke("save_config", { config: next });
  });
  const onRefresh = vi.fn(async () => {});
  const onClose = vi.fn();
  const view = render(<SettingsDialog config={stored} onSave={onSave} onRefresh={onRefresh} onClose={onClose} />);
  const rerender = (held: AppConfig) =>
    view.rerender(<SettingsDialog config={held} onSave={onSave} onRefresh={onRefresh} onClose={onClose} />);
  return { desktop, onSave, onRefresh, onClose, rerender };
}

const dialog = () => screen.getByRole("dialog");
const tabNames = () => within(dialog()).getAllByRole("tab").map((tab) => tab.textContent);
// The open dialog hides the board from the accessibility tree; it is still on screen.
const boardTitle = () => screen.getByRole("heading", { level: 1, hidden: true });
const rows = () =>
  screen.queryAllByTestId("program-row").map((row) => {
    const [name, subtitle] = [...row.querySelectorAll(".truncate")].map((element) => element.textContent);
    return { name, subtitle };
  });

async function openSettings() {
  await userEvent.click(screen.getByRole("button", { name: /^(设置|Settings)$/ }));
  return screen.findByRole("dialog");
}

async function openTab(name: string) {
  await userEvent.click(within(dialog()).getByRole("tab", { name }));
}

async function chooseOption(triggerId: string, option: string) {
  await userEvent.click(document.getElementById(triggerId)!);
  await userEvent.click(await screen.findByRole("option", { name: option }));
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

describe("frame", () => {
  it("opens from the header with six tabs, on the first, and every opening starts afresh", async () => {
    const desktop = await renderWindow(config());
    await openSettings();
    expect(within(dialog()).getByRole("heading", { name: "设置" })).toBeInTheDocument();
    expect(tabNames()).toEqual(["常规", "编辑器", "终端", "MCP", "备份", "关于"]);
    expect(within(dialog()).getByRole("tab", { name: "常规" })).toHaveAttribute("aria-selected", "true");
    expect(within(dialog()).getByRole("button", { name: "应用修改" })).toBeInTheDocument();
    expect(within(dialog()).getByRole("button", { name: "保存" })).toBeInTheDocument();

    await chooseOption("interface-language", "English");
    await openTab("About");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(desktop.calls("save_config")).toHaveLength(0);

    await openSettings();
    expect(tabNames()[0]).toBe("常规");
    expect(within(dialog()).getByRole("tab", { name: "常规" })).toHaveAttribute("aria-selected", "true");
    expect(document.getElementById("interface-language")).toHaveTextContent("中文");
  });
});

describe("general", () => {
  it("turns the dialog English at once, the board only on apply, and stays open", async () => {
    const desktop = await renderWindow(config());
    await waitFor(() => expect(boardTitle()).toHaveTextContent("全部项目（1）"));
    await openSettings();
    await chooseOption("interface-language", "English");
    expect(within(dialog()).getByRole("heading", { name: "Settings" })).toBeInTheDocument();
    expect(tabNames()).toEqual(["General", "Editors", "Terminals", "MCP", "Backup", "About"]);
    expect(boardTitle()).toHaveTextContent("全部项目（1）");
    expect(document.documentElement.lang).toBe("zh-CN");

    await userEvent.click(within(dialog()).getByRole("button", { name: "Apply Changes" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Settings applied"));
    expect(toast.success).not.toHaveBeenCalledWith(expect.stringMatching(/配置已保存|Configuration saved/));
    expect(desktop.stored.appearance.language).toBe("en-US");
    expect(boardTitle()).toHaveTextContent("All Projects (1)");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("selects a preset colour in the draft and colours the page only after save", async () => {
    const desktop = await renderWindow(config());
    await openSettings();
    const violet = within(dialog()).getByRole("button", { name: "选择紫色背景色" });
    await userEvent.click(violet);
    expect(violet).toHaveAttribute("aria-pressed", "true");
    expect(within(dialog()).getByRole("button", { name: "选择蓝色背景色" })).toHaveAttribute("aria-pressed", "false");
    expect(document.documentElement.style.getPropertyValue("--app-accent")).toBe("#1288e8");

    await userEvent.click(within(dialog()).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(desktop.stored.appearance.themeColor).toBe("violet");
    expect(document.documentElement.style.getPropertyValue("--app-accent")).toBe("#8257f4");
  });

  it("starts the custom colour at the preset in use and takes every colour picked", async () => {
    const stored = config({ appearance: { ...defaultConfig().appearance, themeColor: "teal" } });
    const { desktop } = renderDialog(stored);
    const customSwatch = screen.getByRole("button", { name: "自定义主题色" });
    expect(customSwatch).toHaveAttribute("aria-pressed", "false");
    await userEvent.click(customSwatch);
    expect(customSwatch).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "选择青色背景色" })).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByTestId("custom-color-dot")).toHaveStyle({ backgroundColor: "#00B7F4" });
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(desktop.stored.appearance.themeColor).toBe("#00B7F4"));

    await userEvent.click(customSwatch);
    const field = screen.getByRole("textbox", { name: "HEX 颜色" });
    await userEvent.clear(field);
    await userEvent.type(field, "3366cc");
    expect(screen.getByTestId("custom-color-dot")).toHaveStyle({ backgroundColor: "#3366cc" });
    await userEvent.keyboard("{Escape}");
    await userEvent.click(screen.getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(desktop.stored.appearance.themeColor).toBe("#3366cc"));
  });

  it("offers Geist, System and the installed families and stores the one chosen", async () => {
    const stored = config({ appearance: { ...defaultConfig().appearance, interfaceFont: '"Fira Code", monospace' } });
    const desktop = installFakeDesktop(stored);
    desktop.answer("list_installed_font_families", () => [
      { family: " Menlo ", aliases: [] },
      { family: "", aliases: [] },
      { family: "DejaVu Sans", aliases: ["DejaVu"] },
    ]);
    render(<SettingsDialog config={stored} onSave={async (next) => void (desktop.stored = next)} onRefresh={async () => {}} onClose={() => {}} />);
    await waitFor(() => expect(desktop.calls("list_installed_font_families")).toHaveLength(1));
    const trigger = document.getElementById("interface-font")!;
    expect(trigger).toHaveTextContent("Fira Code");
    await userEvent.click(trigger);
    const options = await screen.findAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual(["Fira Code", "Geist", "系统字体", "DejaVu Sans", "Menlo"]);
    await userEvent.click(screen.getByRole("option", { name: "Menlo" }));
    expect(trigger).toHaveTextContent("Menlo");
    await userEvent.click(screen.getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(desktop.stored.appearance.interfaceFont).toBe(`"Menlo", ${SYSTEM_FONT}`));
  });

  it("keeps Geist and System when the font list cannot be read, and logs why", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    renderDialog(config(), {}, (desktop) => desktop.fail("list_installed_font_families", "fontconfig broke"));
    await waitFor(() => expect(logged).toHaveBeenCalledWith("读取系统字体列表失败", expect.anything()));
    await userEvent.click(document.getElementById("interface-font")!);
    const options = await screen.findAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual(["Geist", "系统字体"]);
  });
});

describe("editors", () => {
  const codeOnPath: ShellAnswers = { "path.resolve": (args) => (args?.command === "code" ? "/usr/bin/code" : null) };

  it("lists the default editors with their paths, adds through the open dialog and falls back on delete", async () => {
    const opened: string[] = [];
    const picks = [null, "/opt/tools/fancy-editor"];
    const { desktop, onClose } = renderDialog(config(), {
      ...codeOnPath,
      "dialog.open": (args) => {
        opened.push(JSON.stringify(args));
        return picks.shift();
      },
    });
    await openTab("编辑器");
    await waitFor(() => expect(rows()[1]).toEqual({ name: "VS Code", subtitle: "/usr/bin/code" }));
    expect(rows()).toEqual([
      { name: "Zed", subtitle: "zed" },
      { name: "VS Code", subtitle: "/usr/bin/code" },
      { name: "Cursor", subtitle: "cursor" },
    ]);
    const stars = () => screen.getAllByRole("button", { name: "设为默认编辑器" }).map((star) => star.getAttribute("aria-pressed"));
    expect(stars()).toEqual(["true", "false", "false"]);

    await userEvent.click(screen.getByRole("button", { name: "添加" }));
    const addRow = screen.getByTestId("add-row");
    expect(within(addRow).getByPlaceholderText("选择编辑器可执行文件")).toHaveAttribute("readonly");
    await userEvent.click(within(addRow).getByRole("button", { name: "选择" }));
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(screen.getByTestId("add-row")).toBeInTheDocument();
    await userEvent.click(within(addRow).getByRole("button", { name: "选择" }));
    await waitFor(() => expect(screen.queryByTestId("add-row")).not.toBeInTheDocument());
    expect(JSON.parse(opened[0]!)).toEqual({ directory: false, multiple: false, filters: [] });
    expect(rows()[0]).toEqual({ name: "fancy-editor", subtitle: "/opt/tools/fancy-editor" });
    expect(stars()).toEqual(["false", "true", "false", "false"]);

    await userEvent.click(screen.getAllByRole("button", { name: "删除编辑器" })[1]!);
    expect(rows().map((row) => row.name)).toEqual(["fancy-editor", "VS Code", "Cursor"]);
    expect(stars()).toEqual(["true", "false", "false"]);
    expect(toast.error).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const saved = desktop.stored;
    expect(saved.editors.map((editor) => [editor.name, editor.command, editor.args])).toEqual([
      ["fancy-editor", "/opt/tools/fancy-editor", ["{path}"]],
      ["VS Code", "code", ["{path}"]],
      ["Cursor", "cursor", ["{path}"]],
    ]);
    expect(saved.defaultEditorId).toBe(saved.editors[0]!.id);
    expect(saved.editors[0]!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("points an editor at the application a .desktop file describes", async () => {
    const { desktop } = renderDialog(config(), {
      ...codeOnPath,
      "dialog.open": () => "/usr/share/applications/code.desktop",
      "desktopEntry.read": () => ({ name: "Visual Studio Code", exec: "/usr/share/code/code --new-window", program: "/usr/share/code/code", args: ["--new-window", "{path}"] }),
    });
    await openTab("编辑器");
    await userEvent.click(screen.getAllByRole("button", { name: "选择" })[0]!);
    await waitFor(() => expect(rows()[0]).toEqual({ name: "Visual Studio Code", subtitle: "/usr/share/code/code" }));
    expect(shellCalls(desktop, "desktopEntry.read")).toEqual([{ path: "/usr/share/applications/code.desktop" }]);
    await userEvent.click(screen.getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(desktop.stored.editors?.[0]).toEqual({ id: "zed", name: "Visual Studio Code", command: "/usr/share/code/code", args: ["--new-window", "{path}"] }));
  });

  it.each<{ case: string; answers: ShellAnswers; error: string }>([
    { case: "the dialog fails", answers: { "dialog.open": () => Promise.reject("portal gone") }, error: "选择可执行文件失败: portal gone" },
    {
      case: "the .desktop file starts nothing",
      answers: { "dialog.open": () => "/tmp/link.desktop", "desktopEntry.read": () => Promise.reject("无法读取应用程序: 类型不是 Application") },
      error: "选择可执行文件失败: 无法读取应用程序: 类型不是 Application",
    },
  ])("reports when $case and leaves the list as it was", async ({ answers, error }) => {
    renderDialog(config(), answers);
    await openTab("编辑器");
    await userEvent.click(screen.getAllByRole("button", { name: "选择" })[0]!);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(error));
    expect(rows().map((row) => row.name)).toEqual(["Zed", "VS Code", "Cursor"]);
  });
});

describe("terminals", () => {
  it.each([
    { found: "konsole", subtitle: "konsole" },
    { found: null, subtitle: "GNOME Terminal" },
  ])("shows the built-in terminal as $subtitle when $found is what launching would start", async ({ found, subtitle }) => {
    const stored = config({
      terminals: [{ id: "k", name: "kitty", kind: "custom", command: "/usr/bin/kitty" }],
      defaultTerminalId: "k",
    });
    renderDialog(stored, { "terminal.system": () => found });
    await openTab("终端");
    await waitFor(() => expect(rows()[0]).toEqual({ name: "系统默认终端", subtitle }));
    // The run panel is offered beside the system terminal, and cannot be removed either.
    expect(rows()[1]).toEqual({ name: "Orvik 运行面板", subtitle: "在 Orvik 中运行，带输出和停止按钮" });
    expect(rows()[2]).toEqual({ name: "kitty", subtitle: "/usr/bin/kitty" });
    const [builtIn, panel, kitty] = screen.getAllByTestId("program-row");
    expect(within(panel!).queryByRole("button", { name: "删除终端" })).toBeNull();
    expect(within(builtIn!).queryByRole("button", { name: "选择" })).toBeNull();
    expect(within(builtIn!).queryByRole("button", { name: "删除终端" })).toBeNull();
    expect(within(kitty!).getByRole("button", { name: "设为默认终端" })).toHaveAttribute("aria-pressed", "true");

    await userEvent.click(within(kitty!).getByRole("button", { name: "删除终端" }));
    expect(rows().map((row) => row.name)).toEqual(["系统默认终端", "Orvik 运行面板"]);
    // The default falls back on the system terminal, not on the run panel.
    expect(screen.getAllByRole("button", { name: "设为默认终端" }).map((button) => button.getAttribute("aria-pressed"))).toEqual(["true", "false"]);
  });

  it("writes the built-in terminal it added and the default's legacy record", async () => {
    const stored = config({ terminals: [{ id: "k", name: "kitty", kind: "custom", command: "kitty" }], defaultTerminalId: "k" });
    const { desktop } = renderDialog(stored, { "dialog.open": () => "/usr/bin/foot" });
    await openTab("终端");
    await userEvent.click(screen.getByRole("button", { name: "添加" }));
    await userEvent.click(within(screen.getByTestId("add-row")).getByRole("button", { name: "选择" }));
    await waitFor(() => expect(rows()[0]).toEqual({ name: "foot", subtitle: "/usr/bin/foot" }));
    await userEvent.click(screen.getAllByRole("button", { name: "设为默认终端" })[0]!);
    await userEvent.click(screen.getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(desktop.stored.terminal).toEqual({ kind: "custom", command: "/usr/bin/foot" }));
    expect(desktop.stored.terminals.map((terminal) => terminal.name)).toEqual(["foot", "系统默认终端", "Orvik 运行面板", "kitty"]);
  });

  it("makes the run panel the default terminal, so that launches run inside Orvik", async () => {
    const { desktop } = renderDialog(config());
    await openTab("终端");
    const panelRow = screen.getAllByTestId("program-row")[1]!;
    await userEvent.click(within(panelRow).getByRole("button", { name: "设为默认终端" }));
    await userEvent.click(screen.getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(desktop.stored.terminal).toEqual({ kind: "orvik", command: "" }));
    expect(desktop.stored.defaultTerminalId).toBe("orvik-panel");
  });
});

describe("agent server status", () => {
  const status = (extra: Partial<McpStatus>): McpStatus => ({
    name: "ORVIK MCP",
    available: true,
    address: "localhost:52502",
    url: "http://127.0.0.1:52502/mcp",
    configJson: {},
    ...extra,
  });

  it.each([
    { case: "a listening server", answer: status({}), name: "ORVIK MCP", address: "localhost:52502", text: "可用", available: "true", error: null },
    {
      case: "a server that failed to start",
      answer: status({ available: false, error: "Address already in use (os error 98)" }),
      name: "ORVIK MCP",
      address: "localhost:52502",
      text: "不可用",
      available: "false",
      error: "Address already in use (os error 98)",
    },
    { case: "a status without name and address", answer: status({ name: "", address: "" }), name: "ORVIK MCP", address: "localhost:52501", text: "可用", available: "true", error: null },
    { case: "a failed request", answer: () => Promise.reject("bridge closed"), name: "ORVIK MCP", address: "localhost:52501", text: "不可用", available: "false", error: null },
  ])("shows $case", async ({ answer, name, address, text, available, error }) => {
    const stored = config();
    const desktop = installFakeDesktop(stored);
    desktop.answer("get_mcp_status", () => (typeof answer === "function" ? answer() : answer));
    render(<SettingsDialog config={stored} onSave={async () => {}} onRefresh={async () => {}} onClose={() => {}} />);
    await openTab("MCP");
    const card = screen.getByTestId("mcp-status-card");
    await waitFor(() => expect(within(card).getByText(text)).toBeInTheDocument());
    expect(within(card).getByText(name)).toBeInTheDocument();
    expect(within(card).getByText(address)).toBeInTheDocument();
    expect(card.querySelector("[data-available]")).toHaveAttribute("data-available", available);
    if (error === null) expect(screen.queryByTestId("mcp-status-error")).toBeNull();
    else expect(screen.getByTestId("mcp-status-error")).toHaveTextContent(error);
    expect(desktop.calls("get_mcp_status")).toHaveLength(1);
  });
});

describe("backups", () => {
  const card = (tint: string) => {
    const element = screen.getByTestId(`stat-${tint}`);
    return [within(element).getByTestId("stat-value").textContent, within(element).getByTestId("stat-unit").textContent];
  };

  it("counts the held projects and the draft's editors and terminals, and sizes what apply would write", async () => {
    const { rerender } = renderDialog(config(), { "dialog.open": () => "/opt/x/".padEnd(700, "x") });
    await openTab("备份");
    expect(card("projects")).toEqual(["1", "个"]);
    expect(card("editors")).toEqual(["3", "个"]);
    expect(card("terminals")).toEqual(["2", "个"]);
    const [before, unit] = card("size");
    expect([before, unit]).toEqual([expect.stringMatching(/^\d+$/), "B"]);

    rerender(config({ projects: [project("a"), project("agent")] }));
    expect(card("projects")).toEqual(["2", "个"]);

    await openTab("编辑器");
    await userEvent.click(screen.getByRole("button", { name: "添加" }));
    await userEvent.click(within(screen.getByTestId("add-row")).getByRole("button", { name: "选择" }));
    await waitFor(() => expect(rows()).toHaveLength(4));
    await openTab("备份");
    expect(card("editors")).toEqual(["4", "个"]);
    // The new editor's long path twice (command and name) pushes the size past a kilobyte.
    expect(card("size")).toEqual([expect.stringMatching(/^\d+\.\d$/), "KB"]);
  });

  it.each([
    { case: "exports to the chosen file", chosen: "/home/me/backup.json", fail: null, exported: [{ targetPath: "/home/me/backup.json" }], toast: ["success", "配置已导出"] },
    { case: "stops quietly when cancelled", chosen: null, fail: null, exported: [], toast: null },
    { case: "reports a failed export", chosen: "/ro/backup.json", fail: "Read-only file system (os error 30)", exported: [{ targetPath: "/ro/backup.json" }], toast: ["error", "导出失败: Read-only file system (os error 30)"] },
  ])("$case", async ({ chosen, fail, exported, toast: expected }) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_700_000_000_750);
    const { desktop } = renderDialog(config(), { "dialog.save": () => chosen });
    if (fail) desktop.fail("export_config", fail);
    await openTab("备份");
    await userEvent.click(screen.getByRole("button", { name: "导出配置" }));
    await waitFor(() => expect(shellCalls(desktop, "dialog.save")).toHaveLength(1));
    expect(shellCalls(desktop, "dialog.save")[0]).toEqual({ defaultPath: "orvik-config-1700000000.json", filters: [{ name: "JSON", extensions: ["json"] }] });
    await waitFor(() => expect(screen.getByRole("button", { name: "导出配置" })).toBeEnabled());
    expect(desktop.calls("export_config")).toEqual(exported);
    if (expected) expect(toast[expected[0] as "success" | "error"]).toHaveBeenCalledWith(expected[1]);
    else expect([vi.mocked(toast.success).mock.calls, vi.mocked(toast.error).mock.calls]).toEqual([[], []]);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("asks what the import replaces, then imports, reloads, closes and speaks the imported language", async () => {
    const desktop = await renderWindow(config());
    const imported = config({ projects: [project("x"), project("y")], appearance: { ...defaultConfig().appearance, language: "en-US" } });
    answerShell(desktop, { "dialog.open": () => "/home/me/other.json" });
    desktop.answer("inspect_backup", () => ({ projects: 2, categories: 2, editors: 3 }));
    desktop.answer("import_config", () => {
      desktop.stored = imported;
      return imported;
    });
    await openSettings();
    await openTab("备份");
    await userEvent.click(screen.getByRole("button", { name: "导入配置" }));
    const question = await screen.findByTestId("import-question");
    expect(desktop.calls("inspect_backup")).toEqual([{ sourcePath: "/home/me/other.json" }]);
    expect(question).toHaveTextContent("导入会替换当前的 1 个项目、2 个分类和 0 个编辑器");
    expect(question).toHaveTextContent("备份中有 2 个项目、2 个分类和 3 个编辑器");
    expect(question).toHaveTextContent("orvik.json.before-import-");
    // Nothing is replaced before the answer.
    expect(desktop.calls("import_config")).toEqual([]);
    await userEvent.click(within(question).getByRole("button", { name: "导入并替换" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shellCalls(desktop, "dialog.open")).toEqual([{ directory: false, multiple: false, filters: [{ name: "JSON", extensions: ["json"] }] }]);
    expect(desktop.calls("import_config")).toEqual([{ sourcePath: "/home/me/other.json" }]);
    expect(desktop.calls("load_config")).toHaveLength(2);
    expect(toast.success).toHaveBeenCalledWith("Configuration imported");
    expect(screen.getAllByRole("article").map((card) => card.getAttribute("aria-label"))).toEqual(["Project x", "Project y"]);
  });

  it("imports nothing when the question is cancelled", async () => {
    const { desktop, onRefresh, onClose } = renderDialog(config(), { "dialog.open": () => "/home/me/other.json" });
    desktop.answer("inspect_backup", () => ({ projects: 0, categories: 0, editors: 0 }));
    await openTab("备份");
    await userEvent.click(screen.getByRole("button", { name: "导入配置" }));
    await userEvent.click(within(await screen.findByTestId("import-question")).getByRole("button", { name: "取消" }));
    await waitFor(() => expect(screen.queryByTestId("import-question")).toBeNull());
    expect(desktop.calls("import_config")).toEqual([]);
    expect([onRefresh.mock.calls.length, onClose.mock.calls.length]).toEqual([0, 0]);
    expect(screen.getByRole("tab", { name: "备份" })).toBeInTheDocument();
  });

  it.each([
    { case: "an unreadable backup", chosen: "/home/me/bad.json", error: "配置文件格式不正确: EOF", toasts: [["Import failed: 配置文件格式不正确: EOF"]] },
    {
      case: "a file that is no backup",
      chosen: "/home/me/hello.json",
      error: { message: "配置文件格式不正确: 文件中没有任何 Orvik 配置项", code: "notABackup", detail: "" },
      toasts: [["Import failed: This file is not an Orvik backup: it holds none of Orvik's settings"]],
    },
    { case: "a cancelled one", chosen: null, error: null, toasts: [] },
  ])("keeps the dialog and its draft after $case", async ({ chosen, error, toasts }) => {
    const { desktop, onRefresh, onClose } = renderDialog(config(), { "dialog.open": () => chosen });
    if (error) desktop.fail("inspect_backup", error);
    await chooseOption("interface-language", "English");
    await openTab("Backup");
    await chooseAndWait("Import Config");
    expect(vi.mocked(toast.error).mock.calls).toEqual(toasts);
    expect(toast.success).not.toHaveBeenCalled();
    expect(desktop.calls("import_config")).toEqual([]);
    expect(screen.queryByTestId("import-question")).toBeNull();
    expect([onRefresh.mock.calls.length, onClose.mock.calls.length]).toEqual([0, 0]);
    expect(screen.getByRole("tab", { name: "Backup" })).toBeInTheDocument();
  });

  it.each([
    { button: "导出配置", error: "导出失败: 导出配置需要在桌面应用中使用" },
    { button: "导入配置", error: "导入失败: 导入配置需要在桌面应用中使用" },
  ])("says in the browser preview that $button needs the desktop program", async ({ button, error }) => {
    render(<SettingsDialog config={config()} onSave={async () => {}} onRefresh={async () => {}} onClose={() => {}} />);
    await openTab("备份");
    await userEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(error));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  async function chooseAndWait(name: string) {
    await userEvent.click(screen.getByRole("button", { name }));
    await waitFor(() => expect(screen.getByRole("button", { name })).toBeEnabled());
  }
});

describe("apply and save", () => {
  it.each(["Apply Changes", "Save"])("stays open with the draft when %s fails", async (button) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const desktop = await renderWindow(config());
    desktop.fail("save_config", "No space left on device (os error 28)");
    await openSettings();
    await chooseOption("interface-language", "English");
    await userEvent.click(within(dialog()).getByRole("button", { name: button }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("保存失败: No space left on device (os error 28)"));
    expect(toast.success).not.toHaveBeenCalled();
    expect(within(dialog()).getByRole("heading", { name: "Settings" })).toBeInTheDocument();
    expect(boardTitle()).toHaveTextContent("全部项目");
    await waitFor(() => expect(within(dialog()).getByRole("button", { name: button })).toBeEnabled());
  });

  it("writes the draft over the configuration held at that moment, keeping what an agent added", async () => {
    const desktop = await renderWindow(config());
    await openSettings();
    await userEvent.click(within(dialog()).getByRole("button", { name: "选择紫色背景色" }));
    await openTab("编辑器");
    await userEvent.click(screen.getAllByRole("button", { name: "删除编辑器" })[0]!);

    desktop.stored = config({ projects: [project("a"), project("agent")], editors: [{ id: "agent-editor", name: "Vim", command: "vim", args: [] }] });
    act(() => desktop.emit("orvik-config-updated", null));
    await waitFor(() => expect(boardTitle()).toHaveTextContent("全部项目（2）"));
    expect(rows().map((row) => row.name)).toEqual(["VS Code", "Cursor"]);

    await userEvent.click(within(dialog()).getByRole("button", { name: "应用修改" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("设置已应用"));
    const saved = desktop.calls("save_config").at(-1)!.config as AppConfig;
    expect(saved.projects.map((entry) => entry.id)).toEqual(["a", "agent"]);
    expect(saved.editors.map((entry) => entry.id)).toEqual(["code", "cursor"]);
    expect(saved.defaultEditorId).toBe("code");
    expect(saved.appearance.themeColor).toBe("violet");
  });
});

describe("opening requests", () => {
  it("drops the answers of an earlier opening that arrive after it closed", async () => {
    const versions = [deferred<string>(), deferred<string>()];
    const statuses = [deferred<McpStatus>(), deferred<McpStatus>()];
    const stored = config();
    const desktop = installFakeDesktop(stored);
    let versionCall = 0;
    let statusCall = 0;
    answerShell(desktop, { "app.version": () => versions[versionCall++]!.promise });
    desktop.answer("get_mcp_status", () => statuses[statusCall++]!.promise);
    const dialogElement = () => <SettingsDialog config={stored} onSave={async () => {}} onRefresh={async () => {}} onClose={() => {}} />;

    // The window mounts the dialog for each opening and unmounts it on close.
    render(dialogElement()).unmount();
    render(dialogElement());
    await act(async () => {
      versions[0]!.resolve("9.9.9");
      statuses[0]!.resolve({ name: "OLD", available: true, address: "old:1", url: "", configJson: {} });
    });
    await openTab("关于");
    expect(screen.getByRole("heading", { name: "Orvik 版本 1.0.0" })).toBeInTheDocument();
    await openTab("MCP");
    expect(screen.queryByText("OLD")).toBeNull();
    expect(screen.getByText("不可用")).toBeInTheDocument();

    await act(async () => {
      versions[1]!.resolve("2.3.4");
      statuses[1]!.resolve({ name: "NEW", available: true, address: "new:2", url: "", configJson: {} });
    });
    expect(await screen.findByText("NEW")).toBeInTheDocument();
    await openTab("关于");
    expect(screen.getByRole("heading", { name: "Orvik 版本 2.3.4" })).toBeInTheDocument();
  });
});

describe("about", () => {
  it.each([
    { colorMode: "light", variant: "light" },
    { colorMode: "dark", variant: "dark" },
  ])("shows the $variant logo, the version, the notice and both paragraphs", async ({ colorMode, variant }) => {
    renderDialog(config({ appearance: { ...defaultConfig().appearance, colorMode } }), { "app.version": () => "1.4.2" });
    await openTab("关于");
    expect(await screen.findByRole("heading", { name: "Orvik 版本 1.4.2" })).toBeInTheDocument();
    expect(within(dialog()).getByRole("img", { name: "Orvik" })).toHaveAttribute("data-logo-variant", variant);
    expect(within(dialog()).getByRole("img", { name: "Orvik" })).toHaveAttribute("width", "80");
    expect(screen.getByText("© 2025 Orvik")).toBeInTheDocument();
    expect(screen.getByText(/^Orvik 是一个本地项目启动器/)).toBeInTheDocument();
    expect(screen.getByText(/^Orvik MCP 让 Codex/)).toBeInTheDocument();
  });
});
