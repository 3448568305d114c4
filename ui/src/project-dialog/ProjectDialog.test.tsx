import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig } from "@/model/defaults";
import type { AppConfig, Project } from "@/model/types";
import { CONFIG_UPDATED_EVENT } from "@/shell/services";
import type { FakeDesktop } from "@/test/bridge";
import * as build from "@/test/builders";
import { renderWindow } from "@/test/renderApp";
import { filterIcons } from "@/icons/entries";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  for (const kind of ["success", "error", "info"] as const) vi.mocked(toast[kind]).mockClear();
  vi.restoreAllMocks();
});

/** A project with a Start preset as its default; `extra` may carry fields the interface does not know. */
function project(id: string, extra: Partial<Project> & Record<string, unknown> = {}): Project {
  return build.project(id, { presets: [{ id: `${id}-start`, name: "Start", command: "./start.sh" }], defaultPresetId: `${id}-start`, ...extra });
}

function config(extra: Partial<AppConfig> = {}): AppConfig {
  return build.config({
    categories: [
      { id: "category-1", name: "分类 1" },
      { id: "work", name: "Work" },
    ],
    editors: [
      { id: "code", name: "VS Code", command: "code", args: ["{path}"] },
      { id: "zed", name: "Zed", command: "zed", args: [] },
    ],
    defaultEditorId: "code",
    projects: [project("alpha")],
    ...extra,
  });
}

const dialog = () => screen.getByTestId("project-dialog");
const field = (label: string) => within(dialog()).getByLabelText(label);
const button = (name: string | RegExp) => within(dialog()).getByRole("button", { name });
// While a popover is open the dialog behind it is hidden from assistive technology.
const iconButton = () => within(dialog()).getByRole("button", { name: "选择项目图标", hidden: true });
const errors = () => vi.mocked(toast.error).mock.calls.map(([text]) => text);
const successes = () => vi.mocked(toast.success).mock.calls.map(([text]) => text);
const storedProject = (desktop: FakeDesktop, id: string) => desktop.stored.projects.find((entry) => entry.id === id);

async function openCreate() {
  await userEvent.click(await screen.findByRole("button", { name: "新建项目" }));
  return screen.findByRole("dialog", { name: "新建项目" });
}

async function openEdit(title: string) {
  await userEvent.click(within(await screen.findByRole("article", { name: title })).getByRole("button", { name: "编辑项目" }));
  return screen.findByRole("dialog", { name: "编辑项目" });
}

async function fillTitleAndPath(title: string, path: string) {
  await userEvent.type(field("项目标题"), title);
  await userEvent.type(field("项目路径"), path);
}

async function choose(label: string, option: string) {
  await userEvent.click(field(label));
  await userEvent.click(await screen.findByRole("option", { name: option }));
}

describe("creating a project", () => {
  it("stores the defaults with what was typed, in no category although one is selected", async () => {
    const desktop = await renderWindow(config());
    await userEvent.click(await screen.findByRole("button", { name: /^Work/ }));
    await openCreate();
    expect(field("项目标题")).toHaveFocus();
    expect(field("项目标题")).toHaveAttribute("placeholder", "例如：ComfyUI");
    expect(field("项目简介")).toHaveAttribute("placeholder", "简短描述项目用途");
    expect(field("项目路径")).toHaveAttribute("placeholder", "/path/to/project");
    expect(field("项目分类")).toHaveTextContent("未分类");
    expect(field("编辑器")).toHaveTextContent("使用全局设置（VS Code）");
    expect(within(dialog()).queryByRole("button", { name: "删除" })).not.toBeInTheDocument();

    await fillTitleAndPath("  New app", "/work/new app");
    await userEvent.click(button("保存"));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const saved = desktop.stored.projects.at(-1)!;
    const start = saved.presets[0]!;
    expect(saved).toEqual({
      id: expect.any(String),
      title: "  New app",
      description: "",
      path: "/work/new app",
      url: "",
      icon: "bot",
      iconColor: "blue",
      presets: [{ id: start.id, name: "Start", command: "./start.sh" }],
      defaultPresetId: start.id,
    });
    expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(["alpha", saved.id]);
    expect(successes()).toEqual(["配置已保存"]);
  });

  it.each([
    { name: "no title", title: "", path: "/p", presets: [], message: "项目标题不能为空" },
    { name: "a title of blanks", title: "   ", path: "/p", presets: [], message: "项目标题不能为空" },
    { name: "no path", title: "App", path: "", presets: [], message: "项目路径不能为空" },
    { name: "a path of blanks", title: "App", path: "  ", presets: [], message: "项目路径不能为空" },
    { name: "a command without a name", title: "App", path: "/p", presets: [["", "make"]], message: "请填写 Preset 名称" },
  ])("refuses $name with one toast, writes nothing and stays open", async ({ title, path, presets, message }) => {
    const desktop = await renderWindow(config());
    await openCreate();
    if (title) await userEvent.type(field("项目标题"), title);
    if (path) await userEvent.type(field("项目路径"), path);
    for (const [name, command] of presets) {
      await userEvent.click(button("添加"));
      const row = within(dialog()).getAllByTestId("preset-row").at(-1)!;
      if (name) await userEvent.type(within(row).getByPlaceholderText("请输入"), name!);
      await userEvent.type(within(row).getByPlaceholderText("例如：pnpm dev 或 npx kill-port 3000"), command!);
    }
    await userEvent.click(button("保存"));
    expect(errors()).toEqual([message]);
    expect(desktop.calls("save_config")).toEqual([]);
    expect(dialog()).toBeInTheDocument();
  });

  it("adds the project once however often save is clicked while it is being saved", async () => {
    const desktop = await renderWindow(config());
    await openCreate();
    await fillTitleAndPath("App", "/p");
    let finish: () => void = () => {};
    desktop.answer("save_config", () => new Promise<null>((done) => (finish = () => done(null))));
    await userEvent.click(button("保存"));
    await userEvent.click(button("保存"));
    await act(async () => finish());
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(desktop.calls("save_config")).toHaveLength(1);
  });

  it("stays open with the draft when the save fails, and saves it on the next try", async () => {
    const desktop = await renderWindow(config());
    await openCreate();
    await fillTitleAndPath("App", "/p");
    desktop.fail("save_config", "disk full");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(errors()).toEqual(["保存失败: disk full"]));
    expect(field("项目标题")).toHaveValue("App");
    desktop.succeed("save_config");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(desktop.stored.projects.map((entry) => entry.title)).toEqual(["alpha", "App"]);
  });

  it("stores the chosen category and editor, and leaves them out when set back", async () => {
    const desktop = await renderWindow(config());
    await openCreate();
    await fillTitleAndPath("App", "/p");
    expect(within(dialog()).queryByRole("option")).not.toBeInTheDocument();
    await userEvent.click(field("项目分类"));
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual(["未分类", "分类 1", "Work"]);
    await userEvent.click(screen.getByRole("option", { name: "Work" }));
    await choose("编辑器", "Zed");
    expect(field("项目分类")).toHaveTextContent("Work");
    expect(field("编辑器")).toHaveTextContent("Zed");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(desktop.stored.projects).toHaveLength(2));
    expect(desktop.stored.projects[1]).toMatchObject({ categoryId: "work", editorId: "zed" });

    await openEdit("App");
    await choose("项目分类", "未分类");
    await choose("编辑器", "使用全局设置（VS Code）");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(Object.keys(desktop.stored.projects[1]!)).not.toContain("categoryId");
    expect(Object.keys(desktop.stored.projects[1]!)).not.toContain("editorId");
  });

  it("labels the default categories in English", async () => {
    await renderWindow(config({ appearance: { ...defaultConfig().appearance, language: "en-US" } }));
    await userEvent.click(await screen.findByRole("button", { name: "New Project" }));
    await screen.findByRole("dialog", { name: "New Project" });
    await userEvent.click(field("Project category"));
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual(["Uncategorized", "Category 1", "Work"]);
  });
});

describe("editing a project", () => {
  it("normalises what it shows and keeps the fields it has no control for", async () => {
    const legacy = project("legacy", {
      url: "https://example.com/app",
      iconColor: "bg-emerald-500",
      icon: "",
      presets: [],
      defaultPresetId: null,
      categoryId: "work",
    });
    const desktop = await renderWindow(config({ projects: [legacy, project("beta")] }));
    await openEdit("legacy");
    expect(button("选择绿色背景色")).toHaveAttribute("aria-pressed", "true");
    expect(button("选择项目图标").querySelector("[data-icon]")).toHaveAttribute("data-icon", "bot");
    expect(within(dialog()).getByTestId("start-row").querySelector("input")).toHaveValue("./start.sh");
    expect(button("Start")).toHaveAttribute("aria-pressed", "true");
    expect(field("项目分类")).toHaveTextContent("Work");

    await userEvent.type(field("项目简介"), "Docs");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const saved = storedProject(desktop, "legacy")!;
    expect(saved).toMatchObject({ url: "https://example.com/app", iconColor: "green", icon: "bot", description: "Docs", categoryId: "work" });
    expect(saved.presets).toEqual([{ id: saved.defaultPresetId, name: "Start", command: "./start.sh" }]);
    expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(["legacy", "beta"]);
  });

  it("shows an editor that no longer exists as the global entry and keeps it until one is chosen", async () => {
    const desktop = await renderWindow(config({ projects: [project("alpha", { editorId: "removed" })] }));
    await openEdit("alpha");
    expect(field("编辑器")).toHaveTextContent("使用全局设置（VS Code）");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(storedProject(desktop, "alpha")!.editorId).toBe("removed");

    await openEdit("alpha");
    await choose("编辑器", "使用全局设置（VS Code）");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(storedProject(desktop, "alpha")).not.toHaveProperty("editorId");
  });

  it("reads the global entry without a name when there is no named default editor", async () => {
    await renderWindow(config({ defaultEditorId: null }));
    await openCreate();
    expect(field("编辑器")).toHaveTextContent(/^使用全局设置$/);
  });

  it("keeps its draft through a reload and saves it over the reloaded configuration", async () => {
    const desktop = await renderWindow(config({ projects: [project("alpha"), project("beta")] }));
    await openEdit("alpha");
    await userEvent.clear(field("项目标题"));
    await userEvent.type(field("项目标题"), "Renamed");
    // An agent adds a project and changes this one's path meanwhile.
    desktop.stored = config({ projects: [project("alpha", { path: "/agent" }), project("beta"), project("gamma")] });
    await act(async () => desktop.emit(CONFIG_UPDATED_EVENT, null));
    await screen.findByRole("article", { name: "gamma", hidden: true });
    expect(field("项目标题")).toHaveValue("Renamed");
    expect(field("项目路径")).toHaveValue("/p/alpha");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(desktop.stored.projects.map((entry) => [entry.id, entry.title, entry.path])).toEqual([
      ["alpha", "Renamed", "/p/alpha"],
      ["beta", "beta", "/p/beta"],
      ["gamma", "gamma", "/p/gamma"],
    ]);
  });

  it("does not bring back a project an agent deleted while it was open", async () => {
    const desktop = await renderWindow(config({ projects: [project("alpha"), project("beta")] }));
    await openEdit("alpha");
    desktop.stored = config({ projects: [project("beta")] });
    await act(async () => desktop.emit(CONFIG_UPDATED_EVENT, null));
    await waitFor(() => expect(screen.queryByRole("article", { name: "alpha", hidden: true })).not.toBeInTheDocument());
    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(["beta"]);
  });

  it("discards the draft on cancel", async () => {
    const desktop = await renderWindow(config());
    await openEdit("alpha");
    await userEvent.type(field("项目标题"), " changed");
    await userEvent.click(button("取消"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(desktop.calls("save_config")).toEqual([]);
    await openEdit("alpha");
    expect(field("项目标题")).toHaveValue("alpha");
  });
});

describe("deleting a project", () => {
  it.each([
    { answer: false, left: ["alpha", "beta"], open: true, toasts: [] },
    { answer: true, left: ["beta"], open: false, toasts: ["配置已保存", "项目已删除"] },
  ])("asks first; answered $answer", async ({ answer, left, open, toasts }) => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(answer);
    const desktop = await renderWindow(config({ projects: [project("alpha"), project("beta")] }));
    await openEdit("alpha");
    await userEvent.click(button("删除"));
    expect(confirm).toHaveBeenCalledWith("确定删除此项目？");
    await waitFor(() => expect(successes()).toEqual(toasts));
    expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(left);
    expect(screen.queryByRole("dialog") !== null).toBe(open);
  });

  it("stays open when the deletion cannot be saved", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const desktop = await renderWindow(config());
    await openEdit("alpha");
    desktop.fail("save_config", "read-only");
    await userEvent.click(button("删除"));
    await waitFor(() => expect(errors()).toEqual(["保存失败: read-only"]));
    expect(successes()).toEqual([]);
    expect(dialog()).toBeInTheDocument();
  });
});

describe("browse", () => {
  it.each([
    { name: "a chosen folder fills the path", answer: async () => "/home/ann/chosen", path: "/home/ann/chosen", error: undefined },
    { name: "cancelling changes nothing", answer: async () => null, path: "/typed", error: undefined },
    {
      name: "a failure is reported",
      answer: async () => Promise.reject("portal gone"),
      path: "/typed",
      error: "选择路径失败: portal gone",
    },
  ])("$name", async ({ answer, path, error }) => {
    const desktop = await renderWindow(config());
    desktop.shell.mockImplementation(async (service: string) => (service === "dialog.open" ? answer() : null));
    await openCreate();
    await fillTitleAndPath("Title", "/typed");
    await userEvent.click(button("浏览"));
    await waitFor(() => expect(field("项目路径")).toHaveValue(path));
    expect(desktop.shell).toHaveBeenCalledWith("dialog.open", { directory: true, multiple: false, filters: [] });
    expect(field("项目标题")).toHaveValue("Title");
    expect(errors()).toEqual(error ? [error] : []);
  });
});

describe("a folder chosen with no title yet", () => {
  it("names the project after the browsed folder, and a dropped folder fills the path instead of adding a card", async () => {
    const desktop = await renderWindow(config());
    desktop.shell.mockImplementation(async (service: string) => (service === "dialog.open" ? "/home/ann/code/my-app" : null));
    await openCreate();
    await userEvent.click(button("浏览"));
    await waitFor(() => expect(field("项目路径")).toHaveValue("/home/ann/code/my-app"));
    expect(field("项目标题")).toHaveValue("my-app");

    act(() => desktop.emit("orvik://file-drop", { paths: ["/home/ann/code/other"] }));
    await waitFor(() => expect(field("项目路径")).toHaveValue("/home/ann/code/other"));
    // A title is kept once there is one.
    expect(field("项目标题")).toHaveValue("my-app");
    expect(desktop.calls("save_config")).toEqual([]);
  });
});

describe("icon popover", () => {
  const grid = () => screen.getByTestId("icon-grid");
  const cells = () => within(grid()).queryAllByRole("button");

  it("ticks the current icon, filters, and sets the icon on a click", async () => {
    const desktop = await renderWindow(config({ projects: [project("alpha", { icon: "audio" })] }));
    await openEdit("alpha");
    await userEvent.click(button("选择项目图标"));
    const filter = screen.getByPlaceholderText("筛选图标");
    expect(filter).toHaveFocus();
    // The legacy name shows as its renamed entry, in view and ticked.
    const current = within(grid()).getByRole("button", { name: "选择图标 Audio Lines" });
    expect(current).toHaveAttribute("aria-pressed", "true");
    expect(within(grid()).getAllByRole("button", { pressed: true })).toEqual([current]);
    expect(grid()).toHaveAttribute("data-count", "1745");

    await userEvent.type(filter, "Arrow");
    const arrows = filterIcons("arrow");
    expect(grid()).toHaveAttribute("data-count", String(arrows.length));
    expect(cells().map((cell) => cell.dataset.iconName)).toEqual(arrows.slice(0, cells().length).map((entry) => entry.name));
    expect(cells().every((cell) => /arrow/i.test(cell.getAttribute("aria-label")!))).toBe(true);

    await userEvent.clear(filter);
    await userEvent.type(filter, "zzz");
    expect(within(screen.getByTestId("icon-popover")).getByText("未找到图标")).toBeInTheDocument();
    expect(cells()).toEqual([]);

    await userEvent.clear(filter);
    await userEvent.type(filter, "terminal");
    await userEvent.click(within(grid()).getByRole("button", { name: "选择图标 Square Terminal" }));
    expect(screen.queryByTestId("icon-popover")).not.toBeInTheDocument();
    expect(button("选择项目图标").querySelector("[data-icon]")).toHaveAttribute("data-icon", "square-terminal");

    // Opening again starts with an empty filter.
    await userEvent.click(button("选择项目图标"));
    expect(screen.getByPlaceholderText("筛选图标")).toHaveValue("");
    await userEvent.keyboard("{Escape}");
    expect(dialog()).toBeInTheDocument();
    await userEvent.click(button("保存"));
    await waitFor(() => expect(storedProject(desktop, "alpha")!.icon).toBe("square-terminal"));
  });

  it("moves through the grid with the arrow keys and picks with Enter", async () => {
    await renderWindow(config());
    await openCreate();
    await userEvent.click(button("选择项目图标"));
    await userEvent.type(screen.getByPlaceholderText("筛选图标"), "bot");
    const names = filterIcons("bot").map((entry) => `选择图标 ${entry.label}`);
    const focused = () => document.activeElement?.getAttribute("aria-label");
    // From the field, the way in is the current icon.
    await userEvent.keyboard("{ArrowDown}");
    expect(focused()).toBe("选择图标 Bot");
    expect(names.indexOf("选择图标 Bot")).toBeGreaterThanOrEqual(0);
    await userEvent.keyboard("{ArrowRight}");
    expect(focused()).toBe(names[names.indexOf("选择图标 Bot") + 1]);
    await userEvent.keyboard("{End}");
    expect(focused()).toBe(names.at(-1));
    await userEvent.keyboard("{Home}{ArrowUp}");
    expect(screen.getByPlaceholderText("筛选图标")).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}{ArrowRight}{Enter}");
    expect(screen.queryByTestId("icon-popover")).not.toBeInTheDocument();
    expect(iconButton().querySelector("[data-icon]")).toHaveAttribute("data-icon", filterIcons("bot")[1]!.name);
  });

  it("names the cell under the pointer", async () => {
    await renderWindow(config());
    await openCreate();
    await userEvent.click(button("选择项目图标"));
    await userEvent.hover(within(grid()).getByRole("button", { name: "选择图标 Bot" }));
    expect(await screen.findByTestId("icon-hint")).toHaveTextContent(/^Bot$/);
    // Moving on names the next cell at once.
    await userEvent.hover(within(grid()).getByRole("button", { name: "选择图标 Bot Off" }));
    expect(screen.getByTestId("icon-hint")).toHaveTextContent(/^Bot Off$/);
    // jsdom's pointer does not report leaving; the grid is told directly.
    fireEvent.pointerOut(within(grid()).getByRole("button", { name: "选择图标 Bot Off" }), {
      relatedTarget: screen.getByPlaceholderText("筛选图标"),
    });
    expect(screen.queryByTestId("icon-hint")).not.toBeInTheDocument();
  });

  it("renders the rows that scroll into view", async () => {
    await renderWindow(config());
    await openCreate();
    await userEvent.click(button("选择项目图标"));
    expect(cells().length).toBeLessThan(150);
    expect(within(grid()).queryByRole("button", { name: "选择图标 Zoom Out" })).not.toBeInTheDocument();
    // jsdom lays nothing out, so the box reports the scroll position it is given here.
    Object.defineProperty(grid(), "scrollTop", { configurable: true, value: 100000 });
    fireEvent.scroll(grid());
    expect(within(grid()).getByRole("button", { name: "选择图标 Zoom Out" })).toBeInTheDocument();
  });
});

describe("icon colours", () => {
  const swatch = (name: string) => within(dialog()).getByRole("button", { name, hidden: true });

  it("names the nine swatches in palette order and marks the chosen one", async () => {
    await renderWindow(config());
    await openCreate();
    const names = within(screen.getByTestId("icon-colors"))
      .getAllByRole("button")
      .map((entry) => entry.getAttribute("aria-label"));
    expect(names).toEqual([
      "选择红色背景色",
      "选择橙色背景色",
      "选择黄色背景色",
      "选择青柠背景色",
      "选择绿色背景色",
      "选择青色背景色",
      "选择蓝色背景色",
      "选择紫色背景色",
      "选择粉色背景色",
      "自定义图标背景色",
    ]);
    expect(within(screen.getByTestId("icon-colors")).getAllByRole("button", { pressed: true })).toEqual([swatch("选择蓝色背景色")]);
    await userEvent.click(swatch("选择粉色背景色"));
    expect(swatch("选择粉色背景色")).toHaveAttribute("aria-pressed", "true");
    expect(iconButton()).toHaveAttribute("data-icon-color", "#f45c96");
  });

  it("turns teal into its hex on opening the custom popover, keeps it, and takes typed colours", async () => {
    const desktop = await renderWindow(config());
    await openCreate();
    await fillTitleAndPath("App", "/p");
    await userEvent.click(swatch("选择青色背景色"));
    await userEvent.click(swatch("自定义图标背景色"));
    expect(iconButton()).toHaveAttribute("data-icon-color", "#00B7F4");
    expect(swatch("自定义图标背景色")).toHaveAttribute("aria-pressed", "true");
    expect(within(swatch("自定义图标背景色")).getByTestId("custom-color-dot")).toHaveStyle({ backgroundColor: "#00B7F4" });
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByTestId("color-popover")).not.toBeInTheDocument();
    expect(iconButton()).toHaveAttribute("data-icon-color", "#00B7F4");

    await userEvent.click(swatch("自定义图标背景色"));
    const hex = within(screen.getByTestId("color-popover")).getByRole("textbox", { name: "HEX 颜色" });
    await userEvent.clear(hex);
    await userEvent.type(hex, "00ff00");
    expect(iconButton()).toHaveAttribute("data-icon-color", "#00ff00");
    await userEvent.keyboard("{Escape}");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(desktop.stored.projects.at(-1)!.iconColor).toBe("#00ff00"));
  });

  it("opens an unknown stored colour on the last custom colour", async () => {
    await renderWindow(config({ projects: [project("alpha", { iconColor: "BLUE" })] }));
    await openEdit("alpha");
    expect(within(screen.getByTestId("icon-colors")).queryAllByRole("button", { pressed: true })).toEqual([]);
    await userEvent.click(swatch("自定义图标背景色"));
    expect(iconButton()).toHaveAttribute("data-icon-color", "#1288e8");
  });
});

describe("presets", () => {
  const startRow = () => within(dialog()).getByTestId("start-row");
  const rows = () => within(dialog()).queryAllByTestId("preset-row");
  const command = (row: HTMLElement) => row.querySelectorAll("input")[1] ?? row.querySelector("input")!;
  const presets = [
    { id: "s", name: "Start", command: "./start.sh" },
    { id: "dev", name: "Dev", command: "pnpm dev" },
  ];
  /** The dialog editing a project whose presets are Start and Dev, Dev the default. */
  async function editStartAndDev() {
    const desktop = await renderWindow(config({ projects: [project("alpha", { presets, defaultPresetId: "dev" })] }));
    await openEdit("alpha");
    return desktop;
  }

  it("lists additional rows first and Start last, and saves what is kept", async () => {
    const desktop = await editStartAndDev();
    expect(rows().map((row) => row.querySelector("input")!.value)).toEqual(["Dev"]);
    expect(within(dialog()).getByTestId("presets").lastElementChild).toBe(startRow());
    // Dev is the default, so the star is grey; removing Dev makes Start the default.
    expect(button("Start")).toHaveAttribute("aria-pressed", "false");

    await userEvent.click(button("添加"));
    expect(rows()).toHaveLength(2);
    expect(within(rows()[1]!).getByPlaceholderText("请输入")).toHaveFocus();
    await userEvent.keyboard("Lint");
    await userEvent.click(button("添加"));
    await userEvent.click(within(rows()[0]!).getByRole("button", { name: "删除 Preset" }));
    expect(button("Start")).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(within(startRow()).getByRole("button", { name: "清空 Start 命令" }));
    expect(command(startRow())).toHaveValue("");

    await userEvent.click(button("保存"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const saved = storedProject(desktop, "alpha")!;
    expect(saved.presets.map(({ name, command }) => [name, command])).toEqual([
      ["Start", ""],
      ["Lint", ""],
    ]);
    expect(saved.presets[0]!.id).toBe("s");
    expect(saved.defaultPresetId).toBe("s");
  });

  it("makes Start the default with its star", async () => {
    const desktop = await editStartAndDev();
    await userEvent.click(button("Start"));
    expect(button("Start")).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(button("保存"));
    await waitFor(() => expect(storedProject(desktop, "alpha")!.defaultPresetId).toBe("s"));
    expect(storedProject(desktop, "alpha")!.presets).toEqual(presets);
  });

  it("shows the whole command above a focused field that is not blank", async () => {
    await renderWindow(config());
    await openCreate();
    const input = command(startRow());
    await userEvent.click(input);
    expect(await screen.findByTestId("command-tooltip")).toHaveTextContent("./start.sh");
    await userEvent.clear(input);
    await userEvent.type(input, "  ");
    expect(screen.queryByTestId("command-tooltip")).not.toBeInTheDocument();
    await userEvent.type(input, "docker compose up --build");
    expect(screen.getByTestId("command-tooltip")).toHaveTextContent("docker compose up --build");
    await userEvent.click(field("项目标题"));
    expect(screen.queryByTestId("command-tooltip")).not.toBeInTheDocument();
  });
});
