import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig } from "@/model/defaults";
import type { AppConfig, Project } from "@/model/types";
import * as build from "@/test/builders";
import { run } from "@/test/builders";
import { renderWindow } from "@/test/renderApp";
import { isPaletteShortcut } from "./QuickLaunchPalette";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  for (const kind of ["success", "error", "info"] as const) vi.mocked(toast[kind]).mockClear();
});

/** A project in Ann's sources, with a Start preset as its default. */
function project(id: string, extra: Partial<Project> = {}): Project {
  return build.project(id, {
    path: `/home/ann/src/${id}`,
    presets: [{ id: `${id}-start`, name: "Start", command: `./start-${id}.sh` }],
    defaultPresetId: `${id}-start`,
    ...extra,
  });
}

const editors = [
  { id: "code", name: "VS Code", command: "code", args: ["{path}"] },
  { id: "zed", name: "Zed", command: "zed", args: ["--new", "{path}"] },
];

function config(extra: Partial<AppConfig> = {}): AppConfig {
  return build.config({
    projects: [
      project("alpha-service", { description: "The API" }),
      project("beta-notes", { editorId: "zed" }),
      project("gamma", { presets: [{ id: "g", name: "Serve", command: "   " }], defaultPresetId: "g" }),
    ],
    editors,
    defaultEditorId: "code",
    ...extra,
  });
}

async function openWindow(stored = config()) {
  const desktop = await renderWindow(stored, { homeDir: "/home/ann" });
  await screen.findByRole("article", { name: stored.projects[0]!.title });
  return desktop;
}

const palette = () => screen.queryByRole("dialog", { name: /快速启动|Quick launch/ });
const field = () => screen.getByRole("combobox");
const optionTitles = () =>
  within(screen.getByRole("listbox")).queryAllByRole("option").map((option) => option.querySelector('[data-part="title"]')!.textContent);
const selectedTitle = () =>
  within(screen.getByRole("listbox")).getByRole("option", { selected: true }).querySelector('[data-part="title"]')!.textContent;

async function press(chord: string) {
  await userEvent.keyboard(chord);
}

describe("opening and closing", () => {
  it.each([
    { chord: "{Control>}k{/Control}", language: "zh-CN", title: "快速启动", placeholder: "搜索要启动的项目", hints: "↑↓选择↵启动Ctrl↵用编辑器打开Alt↵编辑项目CtrlShift↵在终端中打开Esc关闭" },
    { chord: "{Control>}p{/Control}", language: "en-US", title: "Quick launch", placeholder: "Search projects to launch", hints: "↑↓Select↵LaunchCtrl↵Open in editorAlt↵Edit ProjectCtrlShift↵Open in terminalEscClose" },
  ])("$chord opens the palette in $language with its field focused", async ({ chord, language, title, placeholder, hints }) => {
    await openWindow(config({ appearance: { ...defaultConfig().appearance, language } }));
    expect(palette()).toBeNull();
    await press(chord);
    const dialog = await screen.findByRole("dialog", { name: title });
    expect(field()).toHaveFocus();
    expect(field()).toHaveAttribute("placeholder", placeholder);
    expect(within(dialog).getByTestId("quick-launch-hints")).toHaveTextContent(hints);
    expect(optionTitles()).toEqual(["alpha-service", "beta-notes", "gamma"]);
  });

  it("opens while the board's search field has the focus, and gives it back on Escape", async () => {
    await openWindow();
    const search = screen.getByRole("searchbox");
    await userEvent.click(search);
    await press("{Control>}k{/Control}");
    await waitFor(() => expect(field()).toHaveFocus());
    expect(search).toHaveValue("");
    await press("{Escape}");
    expect(palette()).toBeNull();
    await waitFor(() => expect(search).toHaveFocus());
  });

  it("closes on the same shortcut", async () => {
    await openWindow();
    await press("{Control>}k{/Control}");
    expect(palette()).not.toBeNull();
    await press("{Control>}p{/Control}");
    expect(palette()).toBeNull();
  });

  it("does not open over another dialog", async () => {
    await openWindow();
    await userEvent.click(screen.getByRole("button", { name: "设置" }));
    await screen.findByRole("dialog", { name: "设置" });
    await press("{Control>}k{/Control}");
    expect(palette()).toBeNull();
  });

  it.each([
    { name: "Ctrl+K", event: { key: "k", code: "KeyK", ctrlKey: true }, opens: true },
    { name: "Ctrl+P", event: { key: "P", code: "KeyP", ctrlKey: true }, opens: true },
    { name: "Ctrl+K on a Cyrillic layout", event: { key: "л", code: "KeyK", ctrlKey: true }, opens: true },
    { name: "Ctrl+K on a layout that puts another letter there", event: { key: "t", code: "KeyK", ctrlKey: true }, opens: false },
    { name: "K alone", event: { key: "k", code: "KeyK" }, opens: false },
    { name: "Ctrl+Shift+K", event: { key: "K", code: "KeyK", ctrlKey: true, shiftKey: true }, opens: false },
    { name: "Ctrl+Alt+P", event: { key: "p", code: "KeyP", ctrlKey: true, altKey: true }, opens: false },
    { name: "Ctrl+K while composing", event: { key: "k", code: "KeyK", ctrlKey: true, isComposing: true }, opens: false },
  ])("$name opens the palette: $opens", ({ event, opens }) => {
    const full = { ctrlKey: false, altKey: false, metaKey: false, shiftKey: false, isComposing: false, ...event };
    expect(isPaletteShortcut(full)).toBe(opens);
  });
});

describe("searching and choosing", () => {
  it("ranks as typed, marks the matched letters and shows path and preset", async () => {
    await openWindow(config({ projects: [project("notes-app", { path: "/srv/tool" }), project("tool", { path: "/home/ann/notes" })] }));
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), "tool");
    expect(optionTitles()).toEqual(["tool", "notes-app"]);
    const [first, second] = within(screen.getByRole("listbox")).getAllByRole("option");
    expect(first).toHaveAttribute("aria-selected", "true");
    expect([...first!.querySelectorAll('[data-part="title"] mark')].map((mark) => mark.textContent)).toEqual(["tool"]);
    expect(first!.querySelector('[data-part="path"]')).toHaveTextContent("~/notes");
    expect(first!.querySelector('[data-part="preset"]')).toHaveTextContent("Start");
    expect([...second!.querySelectorAll('[data-part="path"] mark')].map((mark) => mark.textContent)).toEqual(["tool"]);
    await userEvent.clear(field());
    await userEvent.type(field(), "zzz");
    expect(screen.getByRole("listbox")).toHaveTextContent("未找到匹配项目");
  });

  it("moves with the arrow keys, wrapping at both ends", async () => {
    await openWindow();
    await press("{Control>}k{/Control}");
    expect(selectedTitle()).toBe("alpha-service");
    await press("{ArrowDown}{ArrowDown}");
    expect(selectedTitle()).toBe("gamma");
    await press("{ArrowDown}");
    expect(selectedTitle()).toBe("alpha-service");
    await press("{ArrowUp}");
    expect(selectedTitle()).toBe("gamma");
    await userEvent.type(field(), "b");
    expect(selectedTitle()).toBe("beta-notes");
  });

  it("lists recent launches first under their own heading, skipping removed projects", async () => {
    const desktop = await renderWindow(config(), {
      homeDir: "/home/ann",
      setup: (fake) => ["beta-notes", "removed", "gamma"].forEach((id) => fake.noteUse(id, "launch")),
    });
    await screen.findByRole("article", { name: "alpha-service" });
    await waitFor(() => expect(desktop.calls("activity_load").length).toBeGreaterThan(0));
    await press("{Control>}k{/Control}");
    expect(optionTitles()).toEqual(["gamma", "beta-notes", "alpha-service"]);
    expect(screen.getByRole("listbox")).toHaveTextContent(/^最近启动gamma.*beta-notes.*全部项目alpha-service/);
  });

  it("renders only the rows in view of a long catalogue", async () => {
    await openWindow(config({ projects: Array.from({ length: 2000 }, (_, i) => project(`p-${i}`)) }));
    await press("{Control>}k{/Control}");
    const shown = optionTitles().length;
    expect(shown).toBeGreaterThan(7);
    expect(shown).toBeLessThan(40);
    await press("{ArrowUp}");
    expect(selectedTitle()).toBe("p-1999");
  });
});

describe("acting on the chosen project", () => {
  it("Enter launches the default preset like the launch button, and remembers the launch", async () => {
    const desktop = await openWindow();
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), "bn");
    await press("{Enter}");
    expect(palette()).toBeNull();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("已启动: Start"));
    expect(desktop.calls("run_in_terminal")).toEqual([
      { terminal: { kind: "system", command: "" }, dir: "/home/ann/src/beta-notes", command: "./start-beta-notes.sh" },
    ]);
    await waitFor(() => expect(desktop.calls("activity_record")).toEqual([{ projectId: "beta-notes", kind: "launch" }]));

    await waitFor(() => expect(desktop.calls("activity_load").length).toBeGreaterThan(1));
    await press("{Control>}k{/Control}");
    expect(optionTitles()).toEqual(["beta-notes", "alpha-service", "gamma"]);
  });

  it("reports a failed launch and does not count it as recent", async () => {
    const desktop = await openWindow();
    desktop.fail("run_in_terminal", "无法打开终端: No such file or directory (os error 2)");
    await press("{Control>}k{/Control}");
    await press("{Enter}");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("启动失败: 无法打开终端: No such file or directory (os error 2)"));
    expect(desktop.calls("activity_record")).toEqual([]);
  });

  it("Enter on a project without a runnable default preset says so and sends nothing", async () => {
    const desktop = await openWindow();
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), "gamma");
    expect(within(screen.getByRole("option", { selected: true })).getByText("Serve").closest('[data-part="preset"]')).toHaveClass("opacity-50");
    await press("{Enter}");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("启动命令为空"));
    expect(desktop.calls("run_in_terminal")).toEqual([]);
  });

  it.each([
    { name: "Enter", chord: "{Enter}", command: "run_in_terminal" },
    { name: "Ctrl+Enter", chord: "{Control>}{Enter}{/Control}", command: "open_in_editor" },
  ])("$name on a project whose folder went away says so in the page's words and looks at the folders again", async ({ chord, command }) => {
    const gone = "/home/ann/src/beta-notes";
    let deleted = false;
    const desktop = await renderWindow(config(), {
      homeDir: "/home/ann",
      setup: (fake) => {
        fake.answer("filter_dirs", (args) =>
          (args!.paths as string[]).filter((path) => !deleted || path !== gone).map((path) => ({ path, name: path })),
        );
        // The core looks at the folder right before starting anything, and starts nothing.
        fake.answer(command, () => {
          throw { message: `文件夹不存在: ${gone}`, code: "folderMissing", detail: gone };
        });
      },
    });
    await screen.findByRole("article", { name: "beta-notes" });
    // Deleted while the window is open, before the board looked again.
    deleted = true;
    const looks = desktop.calls("filter_dirs").length;
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), "beta");
    await press(chord);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("文件夹不存在"));
    expect(desktop.calls(command)).toHaveLength(1);
    // The board looked again, and now marks the card.
    await waitFor(() => expect(desktop.calls("filter_dirs").length).toBeGreaterThan(looks));
    await waitFor(() => expect(screen.getByRole("article", { name: "beta-notes" })).toHaveAttribute("data-folder-missing", "true"));
  });

  it.each([
    { name: "its own editor", query: "beta", sent: { command: "zed", args: ["--new", "{path}"], path: "/home/ann/src/beta-notes" }, text: "已打开: Zed" },
    { name: "the default editor", query: "alpha", sent: { command: "code", args: ["{path}"], path: "/home/ann/src/alpha-service" }, text: "已打开: VS Code" },
  ])("Ctrl+Enter opens the project in $name", async ({ query, sent, text }) => {
    const desktop = await openWindow();
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), query);
    await press("{Control>}{Enter}{/Control}");
    expect(palette()).toBeNull();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith(text));
    expect(desktop.calls("open_in_editor")).toEqual([sent]);
    expect(desktop.calls("run_in_terminal")).toEqual([]);
  });

  it("Ctrl+Enter without an editor says so and sends nothing", async () => {
    const desktop = await openWindow(config({ defaultEditorId: null }));
    await press("{Control>}k{/Control}");
    await press("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("未配置编辑器"));
    expect(desktop.calls("open_in_editor")).toEqual([]);
  });

  it("Alt+Enter opens the project dialog in edit mode for the chosen project", async () => {
    await openWindow();
    await press("{Control>}k{/Control}");
    await press("{ArrowDown}");
    await press("{Alt>}{Enter}{/Alt}");
    const dialog = await screen.findByRole("dialog", { name: "编辑项目" });
    expect(palette()).toBeNull();
    expect(within(dialog).getByDisplayValue("beta-notes")).toBeInTheDocument();
    await act(async () => {
      await new Promise((done) => setTimeout(done, 20));
    });
    expect(dialog.contains(document.activeElement)).toBe(true);
  });

  it("a click on a row launches it", async () => {
    const desktop = await openWindow();
    await press("{Control>}k{/Control}");
    await userEvent.click(within(screen.getByRole("listbox")).getAllByRole("option")[2]!);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("启动命令为空"));
    await userEvent.click(screen.getByRole("searchbox"));
    await press("{Control>}k{/Control}");
    await userEvent.click(within(screen.getByRole("listbox")).getAllByRole("option")[0]!);
    await waitFor(() => expect(desktop.calls("run_in_terminal")).toHaveLength(1));
    expect(desktop.calls("run_in_terminal")[0]!.dir).toBe("/home/ann/src/alpha-service");
  });
});

describe("runs in the palette", () => {
  it("lists projects with a run going first, under their own heading, and Shift+Enter stops the run", async () => {
    const desktop = await renderWindow(config(), { setup: (fake) => fake.answer("run_list", () => [run("run-1", "gamma")]) });
    await waitFor(() => expect(desktop.calls("run_list")).toHaveLength(1));
    await screen.findByRole("article", { name: "gamma" });
    await press("{Control>}k{/Control}");
    expect(optionTitles()[0]).toBe("gamma");
    expect(within(palette()!).getByText("运行中", { selector: "[role=presentation]" })).toBeInTheDocument();
    expect(within(palette()!).getByTestId("quick-launch-hints")).toHaveTextContent("Shift↵停止");
    await press("{Shift>}{Enter}{/Shift}");
    expect(palette()).toBeNull();
    await waitFor(() => expect(desktop.calls("run_stop")).toEqual([{ runId: "run-1" }]));
    // On a project without a run, Shift+Enter does nothing.
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), "beta");
    await press("{Shift>}{Enter}{/Shift}");
    expect(palette()).not.toBeNull();
    expect(desktop.calls("run_stop")).toHaveLength(1);
  });
});

describe("a shell in the folder", () => {
  it("Ctrl+Shift+Enter opens the default terminal in the chosen project's folder with no command", async () => {
    const desktop = await openWindow();
    await press("{Control>}k{/Control}");
    await userEvent.type(field(), "beta");
    await press("{Control>}{Shift>}{Enter}{/Shift}{/Control}");
    expect(palette()).toBeNull();
    await waitFor(() => expect(desktop.calls("open_terminal")).toEqual([{ terminal: { kind: "system", command: "" }, dir: "/home/ann/src/beta-notes" }]));
    expect(desktop.calls("run_in_terminal")).toEqual([]);
  });
});
