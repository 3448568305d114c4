import { act, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeDesktop } from "@/test/bridge";
import * as build from "@/test/builders";
import { AppProvider } from "./AppProvider";
import { useApp, type AppContextValue } from "./context";
import { defaultConfig } from "@/model/defaults";
import { newId } from "@/model/ids";
import type { AppConfig, Project } from "@/model/types";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

const project = (id: string, extra: Partial<Project> = {}): Project => build.project(id, { title: id.toUpperCase(), path: `/work/${id}`, ...extra });
const stored = build.config;

/** Renders the provider and hands out the latest context value. */
function renderProvider() {
  const latest: { current?: AppContextValue } = {};
  function Probe() {
    latest.current = useApp();
    return <div data-testid="titles">{latest.current.config.projects.map((entry) => entry.title).join(",")}</div>;
  }
  const view = render(
    <AppProvider>
      <Probe />
    </AppProvider>,
  );
  return { ...view, app: () => latest.current! };
}

beforeEach(() => {
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.info).mockClear();
});

describe("useApp", () => {
  it("fails outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Lonely() {
      useApp();
      return null;
    }
    expect(() => render(<Lonely />)).toThrow("useApp must be used within AppProvider");
    vi.mocked(console.error).mockRestore();
  });
});

describe("loading", () => {
  it("shows the defaults at once, then the normalised stored record", async () => {
    const desktop = installFakeDesktop(stored({ projects: [project("a", { categoryId: "gone" })], terminals: [] }));
    const { app } = renderProvider();
    expect(app().loading).toBe(true);
    expect(app().config.projects).toEqual([]);
    await waitFor(() => expect(app().loading).toBe(false));
    expect(app().config.projects).toEqual([project("a")]);
    expect(app().config.terminals.map((terminal) => terminal.id)).toEqual(["system"]);
    expect(desktop.calls("load_config")).toHaveLength(1);
  });

  // While the file cannot be read, the user's chosen language is unknown: the system's stands in.
  it.each([
    { system: "zh-CN", text: "加载配置失败: 读取配置失败: Permission denied (os error 13)" },
    { system: "en-US", text: "Failed to load config: 读取配置失败: Permission denied (os error 13)" },
  ])("keeps the defaults and reports a failed load in the system's language ($system)", async ({ system, text }) => {
    const desktop = installFakeDesktop();
    desktop.shell.mockImplementation(async (service: string) => (service === "app.systemLanguage" ? system : null));
    desktop.fail("load_config", "读取配置失败: Permission denied (os error 13)");
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    expect(app().config).toEqual(defaultConfig());
    expect(toast.error).toHaveBeenCalledWith(text);
  });

  it("loads again when the core announces a change, and stops listening when unmounted", async () => {
    const desktop = installFakeDesktop(stored());
    const { app, unmount } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    expect(desktop.listenerCount("orvik-config-updated")).toBe(1);

    desktop.stored = stored({ projects: [project("agent")] });
    act(() => desktop.emit("orvik-config-updated", null));
    await screen.findByText("AGENT");

    unmount();
    expect(desktop.listenerCount("orvik-config-updated")).toBe(0);
  });

  it("drops a load answer that a newer save has overtaken", async () => {
    const desktop = installFakeDesktop(stored());
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));

    let answerLoad: (config: AppConfig) => void = () => {};
    desktop.answer("load_config", () => new Promise((resolve) => (answerLoad = resolve)));
    let reload!: Promise<void>;
    act(() => {
      reload = app().refresh();
    });
    await act(() => app().addProject(project("mine")));
    await act(async () => {
      answerLoad(stored());
      await reload;
    });
    expect(app().config.projects.map((entry) => entry.id)).toEqual(["mine"]);
  });
});

describe("saving", () => {
  it("normalises, saves the whole record, adopts it and confirms", async () => {
    const desktop = installFakeDesktop(stored());
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));

    const next = { ...app().config, terminals: [], projects: [project("x", { categoryId: "nope" })] };
    await act(() => app().updateConfig(next));

    const [sent] = desktop.calls("save_config");
    const saved = (sent as { config: AppConfig }).config;
    expect(saved.projects).toEqual([project("x")]);
    expect(saved).toMatchObject({ defaultTerminalId: "system", terminal: { kind: "system", command: "" } });
    expect(saved.categories).toHaveLength(2);
    expect(app().config).toEqual(saved);
    expect(toast.success).toHaveBeenCalledWith("配置已保存");
  });

  it.each([
    { name: "silent", options: { silent: true }, toasts: 0 },
    { name: "not silent", options: {}, toasts: 1 },
  ])("confirms only when $name", async ({ options, toasts }) => {
    installFakeDesktop(stored());
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    await act(() => app().updateConfig({ ...app().config, appearance: { ...app().config.appearance, colorMode: "dark" } }, options));
    expect(toast.success).toHaveBeenCalledTimes(toasts);
    expect(app().config.appearance.colorMode).toBe("dark");
  });

  it("names each project whose change by another program the saved version replaced", async () => {
    const desktop = installFakeDesktop(stored({ projects: [project("a")] }));
    desktop.answer("save_config", () => ({ overridden: [{ id: "a", title: "A" }, { id: 5 }] }));
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    await act(() => app().updateProject(project("a", { description: "mine" })));
    expect(toast.info).toHaveBeenCalledTimes(1);
    expect(toast.info).toHaveBeenCalledWith("已保留你对「A」的修改；其他程序同时做的修改已被替换。");
  });

  it("confirms in the language of the saved record", async () => {
    installFakeDesktop(stored());
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    await act(() => app().updateConfig({ ...app().config, appearance: { ...app().config.appearance, language: "en-US" } }));
    expect(toast.success).toHaveBeenCalledWith("Configuration saved");
  });

  it("leaves the state unchanged and tells the caller when the save fails", async () => {
    const desktop = installFakeDesktop(stored({ projects: [project("a")] }));
    const { app } = renderProvider();
    await waitFor(() => expect(app().config.projects).toHaveLength(1));
    const before = app().config;

    desktop.fail("save_config", "保存配置失败: No space left on device (os error 28)");
    await act(async () => {
      await expect(app().addProject(project("b"))).rejects.toThrow("保存配置失败: No space left on device (os error 28)");
    });
    expect(app().config).toBe(before);
    expect(screen.getByTestId("titles")).toHaveTextContent(/^A$/);
    expect(toast.error).toHaveBeenCalledWith("保存失败: 保存配置失败: No space left on device (os error 28)");
    expect(toast.success).not.toHaveBeenCalled();
  });

  it.each([
    { name: "addProject appends", run: (app: AppContextValue) => app.addProject(project("c")), expected: ["a", "b", "c"] },
    {
      name: "updateProject replaces in place",
      run: (app: AppContextValue) => app.updateProject(project("a", { title: "Renamed" })),
      expected: ["a", "b"],
    },
    { name: "updateProject with an unknown id changes nothing", run: (app: AppContextValue) => app.updateProject(project("z")), expected: ["a", "b"] },
    { name: "deleteProject removes", run: (app: AppContextValue) => app.deleteProject("a"), expected: ["b"] },
  ])("$name and confirms", async ({ run, expected }) => {
    installFakeDesktop(stored({ projects: [project("a"), project("b")] }));
    const { app } = renderProvider();
    await waitFor(() => expect(app().config.projects).toHaveLength(2));
    await act(() => run(app()));
    expect(app().config.projects.map((entry) => entry.id)).toEqual(expected);
    expect(toast.success).toHaveBeenCalledWith("配置已保存");
  });

  it("builds changes made one after another on each other", async () => {
    const desktop = installFakeDesktop(stored());
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    const context = app();
    await act(async () => {
      await context.addProject(project("one"));
      await context.addProject(project("two"));
    });
    expect(desktop.stored.projects.map((entry) => entry.id)).toEqual(["one", "two"]);
  });

  it("keeps the newest save when answers come back out of order", async () => {
    const desktop = installFakeDesktop(stored());
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    const pending: Array<() => void> = [];
    desktop.answer("save_config", () => new Promise<null>((resolve) => pending.push(() => resolve(null))));
    const base = app().config;
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = app().updateConfig({ ...base, projects: [project("old")] }, { silent: true });
      second = app().updateConfig({ ...base, projects: [project("new")] }, { silent: true });
    });
    await act(async () => {
      pending[1]!();
      await second;
      pending[0]!();
      await first;
    });
    expect(app().config.projects.map((entry) => entry.id)).toEqual(["new"]);
  });

  it("stores to local storage in the browser preview", async () => {
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    await act(() => app().addProject(project("p")));
    const kept = JSON.parse(window.localStorage.getItem("orvik:web-config")!) as AppConfig;
    expect(kept.projects.map((entry) => entry.id)).toEqual(["p"]);
  });
});

describe("appearance", () => {
  it("applies the loaded appearance and paints the window after every adoption", async () => {
    const desktop = installFakeDesktop(stored({ appearance: { themeColor: "violet", interfaceFont: "geist", colorMode: "dark", language: "en-US" } }));
    const { app } = renderProvider();
    await waitFor(() => expect(document.documentElement).toHaveClass("dark"));
    expect(document.documentElement.lang).toBe("en-US");
    expect(document.documentElement.style.getPropertyValue("--app-accent")).toBe("#8257f4");
    expect(desktop.shell).toHaveBeenLastCalledWith("window.setBackgroundColor", { red: 23, green: 23, blue: 23, alpha: 255 });
    expect(desktop.calls("set_window_background_color").at(-1)).toEqual({ red: 23 / 255, green: 23 / 255, blue: 23 / 255, alpha: 1 });

    const paintedBefore = desktop.calls("set_window_background_color").length;
    await act(() => app().addProject(project("p")));
    expect(desktop.calls("set_window_background_color").length).toBe(paintedBefore + 1);
  });

  it("does not paint a window in the browser preview", async () => {
    const { app } = renderProvider();
    await waitFor(() => expect(app().loading).toBe(false));
    expect(document.documentElement.lang).toBe("zh-CN");
    expect(document.documentElement.style.getPropertyValue("--app-window-background")).toBe("247 249 252");
  });
});

describe("identifiers", () => {
  it("are distinct version-4 UUIDs", () => {
    const ids = Array.from({ length: 20 }, () => newId());
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
