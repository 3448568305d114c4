import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig } from "@/model/defaults";
import type { AppConfig } from "@/model/types";
import { config as withDefaults, project, run } from "@/test/builders";
import { renderWindow } from "@/test/renderApp";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  for (const kind of ["success", "error", "info"] as const) vi.mocked(toast[kind]).mockClear();
});


function config(extra: Partial<AppConfig> = {}): AppConfig {
  return withDefaults({
    categories: [
      { id: "category-1", name: "分类 1" },
      { id: "work", name: "Work" },
    ],
    projects: [project("a", { categoryId: "category-1" }), project("b", { categoryId: "work" }), project("c", { categoryId: "work" }), project("d")],
    ...extra,
  });
}

function sidebarRows() {
  return within(screen.getByRole("navigation"))
    .getAllByRole("button")
    .map((row) => row.textContent);
}

const title = () => screen.getByRole("heading", { level: 1 });
const cardTitles = () => screen.queryAllByRole("article").map((card) => card.getAttribute("aria-label"));

describe("sidebar and title", () => {
  it.each([
    { language: "zh-CN", subtitle: "本地项目启动器", rows: ["全部项目4", "分类 11", "Work2", "未分类1"], heading: "全部项目（4）" },
    { language: "en-US", subtitle: "Local project launcher", rows: ["All Projects4", "Category 11", "Work2", "Uncategorized1"], heading: "All Projects (4)" },
  ])("shows the brand, the categories and the title in $language", async ({ language, subtitle, rows, heading }) => {
    await renderWindow(config({ appearance: { ...defaultConfig().appearance, language } }));
    await waitFor(() => expect(title()).toHaveTextContent(heading));
    expect(screen.getByText("ORVIK")).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "Orvik" })).toHaveAttribute("data-logo-variant", "light");
    expect(sidebarRows()).toEqual(rows);
  });

  it("omits counts of zero and picks the logo by colour mode", async () => {
    await renderWindow(config({ projects: [], appearance: { ...defaultConfig().appearance, colorMode: "dark" } }));
    await waitFor(() => expect(screen.getByRole("img", { name: "Orvik" })).toHaveAttribute("data-logo-variant", "dark"));
    expect(sidebarRows()).toEqual(["全部项目", "分类 1", "Work", "未分类"]);
    expect(title()).toHaveTextContent(/^全部项目$/);
  });

  it("selects a row, shows its projects and keeps the counts while searching", async () => {
    await renderWindow(config());
    await userEvent.click(await screen.findByRole("button", { name: /^Work/ }));
    expect(title()).toHaveTextContent("Work（2）");
    expect(cardTitles()).toEqual(["b", "c"]);
    expect(screen.getByRole("button", { name: /^Work/ })).toHaveAttribute("aria-current", "true");
    await userEvent.type(screen.getByRole("searchbox"), "c");
    expect(cardTitles()).toEqual(["c"]);
    expect(title()).toHaveTextContent("Work（1）");
    expect(sidebarRows()).toEqual(["全部项目4", "分类 11", "Work2", "未分类1"]);
    await userEvent.click(screen.getByRole("button", { name: /^未分类/ }));
    expect(title()).toHaveTextContent(/^未分类$/);
  });

  it("titles a selected category that has disappeared as projects, and shows none", async () => {
    const desktop = await renderWindow(config());
    await userEvent.click(await screen.findByRole("button", { name: /^Work/ }));
    desktop.stored = config({ categories: [{ id: "category-1", name: "分类 1" }] });
    act(() => desktop.emit("orvik-config-updated", null));
    await waitFor(() => expect(title()).toHaveTextContent(/^项目$/));
    expect(cardTitles()).toEqual([]);
    expect(screen.getByText("还没有项目")).toBeInTheDocument();
  });

  it("shows a card for a project an agent added, without any action", async () => {
    const desktop = await renderWindow(config());
    await screen.findByRole("article", { name: "a" });
    desktop.stored = config({ projects: [...config().projects, project("from-agent")] });
    act(() => desktop.emit("orvik-config-updated", null));
    expect(await screen.findByRole("article", { name: "from-agent" })).toBeInTheDocument();
  });
});

describe("search and empty panels", () => {
  const projects = [
    project("my-app"),
    project("notes", { description: "An App for notes" }),
    project("tool", { path: "/srv/apps/tool" }),
    project("other"),
  ];

  it.each([
    { search: "APP", shown: ["my-app", "notes", "tool"] },
    { search: "  ", shown: ["my-app", "notes", "tool", "other"] },
    { search: "zzz", shown: [] },
  ])("'$search' shows $shown", async ({ search, shown }) => {
    await renderWindow(config({ projects }));
    await screen.findByRole("article", { name: "other" });
    await userEvent.type(screen.getByRole("searchbox"), search);
    expect(cardTitles()).toEqual(shown);
    if (shown.length === 0) expect(screen.getByText("未找到匹配项目")).toBeInTheDocument();
  });

  it.each([
    { search: "", panel: "「分类 1」中还没有项目" },
    { search: "  ", panel: "未找到匹配项目" },
  ])("an empty category beside others with projects, with search '$search', shows $panel", async ({ search, panel }) => {
    await renderWindow(config({ projects: [project("a", { categoryId: "work" })] }));
    await userEvent.click(await screen.findByRole("button", { name: /^分类 1/ }));
    if (search) await userEvent.type(screen.getByRole("searchbox"), search);
    expect(screen.getByText(panel)).toBeInTheDocument();
    expect(screen.queryByText("还没有项目")).toBeNull();
  });

  it("offers to create a project in the empty category, with the category chosen", async () => {
    await renderWindow(config({ projects: [project("a", { categoryId: "work" })] }));
    await userEvent.click(await screen.findByRole("button", { name: /^分类 1/ }));
    await userEvent.click(screen.getByRole("button", { name: "在此分类中新建项目" }));
    const dialog = await screen.findByTestId("project-dialog");
    expect(within(dialog).getByRole("combobox", { name: "项目分类" })).toHaveTextContent("分类 1");
  });
});

describe("list view", () => {
  // Rows leaving the list once threw while the list still rendered its old range, and the
  // whole window went blank.
  it("keeps showing rows while a search, a category switch and an agent's delete take rows away", async () => {
    const many = Array.from({ length: 6 }, (_, index) => project(`p${index}`, { ...(index < 3 ? { categoryId: "work" } : {}), title: `row ${index}` }));
    const desktop = await renderWindow(config({ projects: many }));
    await screen.findByRole("article", { name: "row 0" });
    await userEvent.click(screen.getByRole("button", { name: "列表视图" }));
    const rows = () => within(screen.getByRole("table")).getAllByRole("row").slice(1).map((row) => row.getAttribute("aria-label"));
    expect(rows()).toHaveLength(6);
    await userEvent.type(screen.getByRole("searchbox"), "row 1");
    expect(rows()).toEqual(["row 1"]);
    await userEvent.clear(screen.getByRole("searchbox"));
    await userEvent.click(screen.getByRole("button", { name: /^Work/ }));
    expect(rows()).toEqual(["row 0", "row 1", "row 2"]);
    desktop.stored = config({ projects: many.filter((entry) => entry.id !== "p1") });
    act(() => desktop.emit("orvik-config-updated", null));
    await waitFor(() => expect(rows()).toEqual(["row 0", "row 2"]));
    expect(screen.getByRole("heading", { level: 1 })).toBeInTheDocument();
  });

  it("shows a header row and one row per project, with a row menu without the edit entry", async () => {
    await renderWindow(config({ projects: [project("a", { url: "https://a.example" }), project("b")] }));
    await screen.findByRole("article", { name: "a" });
    await userEvent.click(screen.getByRole("button", { name: "列表视图" }));
    const table = screen.getByRole("table");
    expect(within(table).getAllByRole("columnheader").map((cell) => cell.textContent)).toEqual(["项目", "路径", "操作"]);
    expect(within(table).getAllByRole("row").map((row) => row.getAttribute("aria-label"))).toEqual([null, "a", "b"]);
    expect(screen.queryAllByRole("article")).toEqual([]);
    await userEvent.click(within(screen.getByRole("row", { name: "a" })).getByRole("button", { name: "更多操作" }));
    expect((await screen.findAllByRole("menuitem")).map((item) => item.textContent)).toEqual([
      "用编辑器打开",
      "在终端中打开",
      "固定到顶部",
      "复制项目路径",
      "在文件夹中显示",
      "打开 URL",
    ]);
  });
});

describe("cards", () => {
  it.each([
    { url: "", entries: ["编辑项目", "用编辑器打开", "在终端中打开", "固定到顶部", "复制项目路径", "在文件夹中显示"] },
    { url: "   ", entries: ["编辑项目", "用编辑器打开", "在终端中打开", "固定到顶部", "复制项目路径", "在文件夹中显示", "打开 URL"] },
  ])("offers the card menu entries for url '$url'", async ({ url, entries }) => {
    await renderWindow(config({ projects: [project("a", { url })] }));
    await userEvent.click(within(await screen.findByRole("article", { name: "a" })).getByRole("button", { name: "更多操作" }));
    expect((await screen.findAllByRole("menuitem")).map((item) => item.textContent)).toEqual(entries);
  });

  it("shows the description or its placeholder, and paths under a home directory with ~", async () => {
    await renderWindow(
      config({
        projects: [
          project("a", { path: "/home/ann/dev/a", description: "does a" }),
          project("b", { path: "/Users/bob/b" }),
          project("c", { path: "/home/ann2/c" }),
        ],
      }),
      { homeDir: "/home/ann" },
    );
    const card = (name: string) => screen.getByRole("article", { name });
    await waitFor(() => expect(within(card("a")).getByText("~/dev/a")).toBeInTheDocument());
    expect(within(card("a")).getByText("does a")).toBeInTheDocument();
    expect(within(card("b")).getByText("暂无简介")).toBeInTheDocument();
    expect(within(card("b")).getByText("~/b")).toBeInTheDocument();
    expect(within(card("c")).getByText("/home/ann2/c")).toBeInTheDocument();
  });
});

describe("actions", () => {
  const start = { id: "s", name: "Start", command: "./start.sh" };
  const test = { id: "t", name: "Test", command: "npm test" };
  const runnable = project("app", { path: "/work/app", presets: [start, test], defaultPresetId: "s" });

  it("launches the default preset with the configuration's terminal and reports it", async () => {
    const desktop = await renderWindow(config({ projects: [runnable], terminal: { kind: "system", command: "" } }));
    const card = await screen.findByRole("article", { name: "app" });
    await userEvent.click(within(card).getByRole("button", { name: /Start/ }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("已启动: Start"));
    expect(desktop.calls("run_in_terminal")).toEqual([{ terminal: { kind: "system", command: "" }, dir: "/work/app", command: "./start.sh" }]);
    // The launch is noted in the activity, where the palette's recent list comes from.
    await waitFor(() => expect(desktop.calls("activity_record")).toEqual([{ projectId: "app", kind: "launch" }]));
  });

  it("launches another preset from the chevron's menu, in a terminal or in the run panel", async () => {
    const desktop = await renderWindow(config({ projects: [runnable] }));
    desktop.answer("run_start", (args) => ({ id: "run-1", projectId: args!.projectId, presetId: args!.presetId, presetName: "Test", state: "running", startedAt: 1 }));
    const card = await screen.findByRole("article", { name: "app" });
    const group = (label: string) => screen.getAllByRole("group").find((entry) => entry.textContent?.startsWith(label))!;
    await userEvent.click(within(card).getByRole("button", { name: "选择启动命令" }));
    await screen.findAllByRole("menuitem");
    // Each preset under each place, with the command it runs in view.
    expect(screen.getAllByRole("group").map((entry) => entry.textContent)).toEqual(["在运行面板中运行Start./start.shTestnpm test", "在终端中运行Start./start.shTestnpm test"]);
    await userEvent.click(within(group("在终端中运行")).getByRole("menuitem", { name: "Test" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("已启动: Test"));
    expect(desktop.calls("run_in_terminal").map((args) => args!.command)).toEqual(["npm test"]);

    await userEvent.click(within(card).getByRole("button", { name: "选择启动命令" }));
    await screen.findAllByRole("menuitem");
    await userEvent.click(within(group("在运行面板中运行")).getByRole("menuitem", { name: "Test" }));
    await waitFor(() => expect(desktop.calls("run_start")).toEqual([{ projectId: "app", presetId: "t" }]));
    expect(desktop.calls("run_in_terminal")).toHaveLength(1);
  });

  it("reports a failed launch with the core's text", async () => {
    const desktop = await renderWindow(config({ projects: [runnable] }));
    desktop.fail("run_in_terminal", "无法打开终端: No such file or directory (os error 2)");
    await userEvent.click(within(await screen.findByRole("article", { name: "app" })).getByRole("button", { name: /Start/ }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("启动失败: 无法打开终端: No such file or directory (os error 2)"));
  });

  it.each([
    { name: "a blank only preset", presets: [{ id: "b", name: "Build", command: " " }], label: "Build", menu: false },
    // The preset can still run from the menu, so the chevron stays alive.
    { name: "no default preset", presets: [start], label: "启动", menu: true },
  ])("disables launching for $name", async ({ presets, label, menu }) => {
    await renderWindow(config({ projects: [project("x", { presets, defaultPresetId: presets[0]!.id === "s" ? null : "b" })] }));
    const card = await screen.findByRole("article", { name: "x" });
    expect(within(card).getByRole("button", { name: label })).toBeDisabled();
    if (menu) expect(within(card).getByRole("button", { name: "选择启动命令" })).toBeEnabled();
    else expect(within(card).getByRole("button", { name: "选择启动命令" })).toBeDisabled();
  });

  it.each([
    { name: "its own editor", editorId: "zed", sent: "zed", toastText: "已打开: Zed" },
    { name: "the default editor", editorId: undefined, sent: "code", toastText: "已打开: VS Code" },
  ])("opens the project in $name", async ({ editorId, sent, toastText }) => {
    const editors = [
      { id: "code", name: "VS Code", command: "code", args: ["--new-window", "{path}"] },
      { id: "zed", name: "Zed", command: "zed", args: ["{path}"] },
    ];
    const desktop = await renderWindow(config({ editors, defaultEditorId: "code", projects: [project("app", { path: "/work/app", editorId })] }));
    await userEvent.click(within(await screen.findByRole("article", { name: "app" })).getByRole("button", { name: "用编辑器打开" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith(toastText));
    const editor = editors.find((entry) => entry.command === sent)!;
    expect(desktop.calls("open_in_editor")).toEqual([{ command: editor.command, args: editor.args, path: "/work/app" }]);
  });

  it("reports a removed editor even with a default, and sends nothing", async () => {
    const desktop = await renderWindow(
      config({ editors: [{ id: "code", name: "VS Code", command: "code", args: [] }], defaultEditorId: "code", projects: [project("app", { editorId: "gone" })] }),
    );
    await userEvent.click(within(await screen.findByRole("article", { name: "app" })).getByRole("button", { name: "用编辑器打开" }));
    expect(toast.error).toHaveBeenCalledWith("未配置编辑器");
    expect(desktop.calls("open_in_editor")).toEqual([]);
  });

  it("copies the path and reveals the folder", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const desktop = await renderWindow(config({ projects: [project("app", { path: "/work/app" })] }));
    const card = await screen.findByRole("article", { name: "app" });
    await userEvent.click(within(card).getByRole("button", { name: "更多操作" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "复制项目路径" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("已复制"));
    expect(writeText).toHaveBeenCalledWith("/work/app");
    await userEvent.click(within(card).getByRole("button", { name: "更多操作" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "在文件夹中显示" }));
    await waitFor(() => expect(desktop.shell).toHaveBeenCalledWith("opener.openPath", { path: "/work/app" }));
  });

  it("toggles the colour mode with a silent save", async () => {
    const desktop = await renderWindow(config({ projects: [] }));
    await userEvent.click(await screen.findByRole("button", { name: "切换到深色主题" }));
    await waitFor(() => expect(desktop.stored.appearance.colorMode).toBe("dark"));
    expect(screen.getByRole("button", { name: "切换到浅色主题" })).toBeInTheDocument();
    expect(toast.success).not.toHaveBeenCalled();
  });
});

describe("folder health", () => {
  const start = { id: "s", name: "Start", command: "./start.sh" };
  const withPresets = (id: string) => project(id, { presets: [start], defaultPresetId: "s" });
  const existing = (gone: string[]) => (args: Record<string, unknown> | undefined) =>
    (args!.paths as string[]).filter((path) => !gone.includes(path)).map((path) => ({ path, name: path }));
  const marked = () => screen.queryAllByRole("article").filter((card) => card.hasAttribute("data-folder-missing")).map((card) => card.getAttribute("aria-label"));

  it("marks a missing folder, lists it under its own row, and refuses to launch it", async () => {
    const desktop = await renderWindow(config({ projects: [withPresets("a"), withPresets("b")] }), {
      setup: (fake) => fake.answer("filter_dirs", existing(["/p/b"])),
    });
    await waitFor(() => expect(marked()).toEqual(["b"]));
    const row = within(screen.getByRole("navigation")).getByRole("button", { name: /^文件夹缺失/ });
    expect(row).toHaveTextContent("文件夹缺失1");
    await userEvent.click(row);
    expect(cardTitles()).toEqual(["b"]);
    expect(title()).toHaveTextContent("文件夹缺失（1）");
    const card = screen.getByRole("article", { name: "b" });
    expect(within(card).getByRole("img", { name: "文件夹不存在" })).toBeInTheDocument();
    await userEvent.click(within(card).getByRole("button", { name: /Start/ }));
    await userEvent.click(within(card).getByRole("button", { name: "用编辑器打开" }));
    expect(vi.mocked(toast.error).mock.calls).toEqual([["文件夹不存在"], ["文件夹不存在"]]);
    expect(desktop.calls("run_in_terminal")).toEqual([]);
    await userEvent.click(within(card).getByRole("button", { name: "更多操作" }));
    expect(await screen.findByRole("menuitem", { name: "在文件夹中显示" })).toHaveAttribute("data-disabled");
  });

  it("checks again after a reload and when the window regains focus", async () => {
    const desktop = await renderWindow(config({ projects: [withPresets("a"), withPresets("b")] }), {
      setup: (fake) => fake.answer("filter_dirs", existing(["/p/b"])),
    });
    await waitFor(() => expect(marked()).toEqual(["b"]));
    await userEvent.click(within(screen.getByRole("navigation")).getByRole("button", { name: /^文件夹缺失/ }));

    // The folder is back and the configuration is reloaded: the mark, the row and its selection go.
    desktop.answer("filter_dirs", existing([]));
    act(() => desktop.emit("orvik-config-updated", null));
    await waitFor(() => expect(title()).toHaveTextContent("全部项目（2）"));
    expect(marked()).toEqual([]);
    expect(within(screen.getByRole("navigation")).queryByRole("button", { name: /^文件夹缺失/ })).not.toBeInTheDocument();

    // Deleted while the window was in the background: seen when it comes back.
    desktop.answer("filter_dirs", existing(["/p/a"]));
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await waitFor(() => expect(marked()).toEqual(["a"]));
  });
});

describe("the board by keys", () => {
  const start = { id: "s", name: "Start", command: "./start.sh" };
  const keyed = ["a", "b", "c", "d"].map((id) => project(id, { presets: [start], defaultPresetId: "s" }));
  const focusedTitle = () => (document.activeElement as HTMLElement | null)?.getAttribute("aria-label");

  it("moves a focus ring with the arrows and acts on the focused card with Enter, E, Space and Delete", async () => {
    const desktop = await renderWindow(config({ projects: keyed, editors: [{ id: "code", name: "Code", command: "code", args: ["{path}"] }], defaultEditorId: "code" }));
    await screen.findByRole("article", { name: "a" });
    // Only one card is a tab stop.
    expect(screen.getAllByRole("article").map((card) => card.tabIndex)).toEqual([0, -1, -1, -1]);
    act(() => screen.getByRole("article", { name: "a" }).focus());
    await userEvent.keyboard("{ArrowRight}");
    expect(focusedTitle()).toBe("b");
    await userEvent.keyboard("{End}");
    expect(focusedTitle()).toBe("d");
    await userEvent.keyboard("{ArrowLeft}{Home}");
    expect(focusedTitle()).toBe("a");
    await userEvent.keyboard("{ArrowRight}{Enter}");
    await waitFor(() => expect(desktop.calls("run_in_terminal")).toEqual([{ terminal: { kind: "system", command: "" }, dir: "/p/b", command: "./start.sh" }]));
    await userEvent.keyboard("e");
    await waitFor(() => expect(desktop.calls("open_in_editor")).toEqual([{ command: "code", args: ["{path}"], path: "/p/b" }]));
    await userEvent.keyboard(" ");
    expect((await screen.findAllByRole("menuitem")).map((item) => item.textContent)).toContain("用编辑器打开");
    // The menu the keyboard opened gives the focus back to the card, where the keys go on working.
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(focusedTitle()).toBe("b"));
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await userEvent.keyboard("{Delete}");
    expect(desktop.calls("save_config")).toEqual([]);
    expect(focusedTitle()).toBe("b");
    confirm.mockReturnValue(true);
    await userEvent.keyboard("{Delete}");
    await waitFor(() => expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(["a", "c", "d"]));
    // The card that took its place has the focus, and the keys go on from there.
    await waitFor(() => expect(focusedTitle()).toBe("c"));
    expect(screen.getAllByRole("article").map((card) => card.tabIndex)).toEqual([-1, 0, -1]);
    // The last card gone, its neighbour before it takes the focus.
    act(() => screen.getByRole("article", { name: "d" }).focus());
    await userEvent.keyboard("{Delete}");
    await waitFor(() => expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(["a", "c"]));
    await waitFor(() => expect(focusedTitle()).toBe("c"));
    // No card left at all: the focus goes to the search, not to nowhere.
    await userEvent.keyboard("{Delete}");
    await waitFor(() => expect(focusedTitle()).toBe("a"));
    await userEvent.keyboard("{Delete}");
    await waitFor(() => expect(desktop.stored.projects).toEqual([]));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("searchbox")));
  });

  it("leaves the focus in the search when the card moved to already had it, and ignores a held key", async () => {
    const desktop = await renderWindow(config({ projects: keyed, editors: [{ id: "code", name: "Code", command: "code", args: ["{path}"] }], defaultEditorId: "code" }));
    act(() => screen.getByRole("article", { name: "a" }).focus());
    // Home on the first card moves nowhere; the search then re-renders the grid as it narrows.
    await userEvent.keyboard("{Home}/ae");
    expect(document.activeElement).toBe(screen.getByRole("searchbox"));
    expect(screen.getByRole("searchbox")).toHaveValue("ae");
    expect(desktop.calls("open_in_editor")).toEqual([]);
    await userEvent.clear(screen.getByRole("searchbox"));
    act(() => screen.getByRole("article", { name: "a" }).focus());
    // Enter held down past the key repeat launches once.
    await userEvent.keyboard("{Enter>3/}");
    await waitFor(() => expect(desktop.calls("run_in_terminal")).toHaveLength(1));
  });

  it("says a card's state after its title, and / goes to the search", async () => {
    await renderWindow(config({ projects: keyed }), { setup: (fake) => fake.answer("run_list", () => [run("r1", "c")]) });
    const card = await screen.findByRole("article", { name: "c" });
    await waitFor(() => expect(card).toHaveAccessibleDescription("运行中: Start"));
    expect(screen.getByRole("article", { name: "a" })).toHaveAccessibleDescription("");
    await userEvent.keyboard("/");
    expect(document.activeElement).toBe(screen.getByRole("searchbox"));
    // In the search itself, "/" is text.
    await userEvent.keyboard("/");
    expect(screen.getByRole("searchbox")).toHaveValue("/");
  });
});

describe("pins and sort orders", () => {
  const cardTitlesNow = () => screen.getAllByRole("article").map((card) => card.getAttribute("aria-label"));

  it("pins a card to the top from its menu, stores only true, and unpins it", async () => {
    const desktop = await renderWindow(config({ projects: [project("a"), project("b"), project("c")] }));
    await screen.findByRole("article", { name: "c" });
    await userEvent.click(within(screen.getByRole("article", { name: "c" })).getByRole("button", { name: "更多操作" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "固定到顶部" }));
    await waitFor(() => expect(cardTitlesNow()).toEqual(["c", "a", "b"]));
    expect(desktop.stored.projects.map((entry) => entry.pinned)).toEqual([undefined, undefined, true]);
    expect(within(screen.getByRole("article", { name: "c" })).getByRole("img", { name: "已固定" })).toBeInTheDocument();
    expect(desktop.calls("activity_record")).toEqual([{ projectId: "c", kind: "pin" }]);
    await userEvent.click(within(screen.getByRole("article", { name: "c" })).getByRole("button", { name: "更多操作" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "取消固定" }));
    await waitFor(() => expect(cardTitlesNow()).toEqual(["a", "b", "c"]));
    expect("pinned" in desktop.stored.projects[2]!).toBe(false);
  });

  it("keeps a pin whose save is still on its way when another card is pinned or deleted", async () => {
    const desktop = await renderWindow(config({ projects: [project("a"), project("b"), project("c"), project("d")] }));
    await screen.findByRole("article", { name: "d" });
    // The core answers the first save only once the test lets it.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let saves = 0;
    desktop.answer("save_config", async (args) => {
      saves += 1;
      if (saves === 1) await held;
      desktop.stored = structuredClone((args as { config: AppConfig }).config);
      return null;
    });
    const menuOf = async (name: string) => {
      await userEvent.click(within(screen.getByRole("article", { name })).getByRole("button", { name: "更多操作" }));
    };
    await menuOf("c");
    await userEvent.click(await screen.findByRole("menuitem", { name: "固定到顶部" }));
    // Shown at once, while its save waits.
    await waitFor(() => expect(cardTitlesNow()).toEqual(["c", "a", "b", "d"]));
    await menuOf("d");
    await userEvent.click(await screen.findByRole("menuitem", { name: "固定到顶部" }));
    await waitFor(() => expect(saves).toBe(2));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    act(() => screen.getByRole("article", { name: "a" }).focus());
    await userEvent.keyboard("{Delete}");
    await waitFor(() => expect(saves).toBe(3));
    release();
    await waitFor(() => expect(desktop.stored.projects.map((entry) => [entry.id, entry.pinned ?? false])).toEqual([["b", false], ["c", true], ["d", true]]));
    await waitFor(() => expect(cardTitlesNow()).toEqual(["c", "d", "b"]));
  }, 15000);

  it("sorts by recent use and by name, remembers the choice, and keeps pinned cards first", async () => {
    const projects = [project("b", { title: "beta" }), project("a", { title: "alpha", pinned: true }), project("c", { title: "Charlie" }), project("d", { title: "delta" })];
    const desktop = await renderWindow(config({ projects }), { setup: (fake) => ["d", "c"].forEach((id) => fake.noteUse(id, "open")) });
    await screen.findByRole("article", { name: "delta" });
    await waitFor(() => expect(desktop.calls("activity_load").length).toBeGreaterThan(0));
    // Manual: the stored order, the pinned card first.
    expect(cardTitlesNow()).toEqual(["alpha", "beta", "Charlie", "delta"]);
    await userEvent.click(screen.getByRole("button", { name: "排序" }));
    await userEvent.click(await screen.findByRole("menuitemradio", { name: "最近使用" }));
    await waitFor(() => expect(cardTitlesNow()).toEqual(["alpha", "Charlie", "delta", "beta"]));
    expect(window.localStorage.getItem("orvik:board-sort")).toBe("recent");
    await userEvent.click(screen.getByRole("button", { name: "排序" }));
    await userEvent.click(await screen.findByRole("menuitemradio", { name: "名称" }));
    expect(cardTitlesNow()).toEqual(["alpha", "beta", "Charlie", "delta"]);
  });

  it("says on a drag attempt that cards move only in the manual order", async () => {
    window.localStorage.setItem("orvik:board-sort", "name");
    await renderWindow(config({ projects: [project("a"), project("b")] }));
    const frame = (await screen.findByRole("article", { name: "a" })).parentElement!;
    fireEvent.pointerDown(frame, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(frame, { clientX: 12, clientY: 11 });
    expect(toast.info).not.toHaveBeenCalled();
    fireEvent.pointerMove(frame, { clientX: 30, clientY: 10 });
    expect(toast.info).toHaveBeenCalledWith("只有按“手动”顺序排列时才能拖动卡片", { id: "drag-only-manual" });
  });
});
