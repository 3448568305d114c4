import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultConfig } from "@/model/defaults";
import * as build from "@/test/builders";
import type { OrvikBridge } from "./bridge";
import {
  exportConfig,
  filterDirs,
  getMcpStatus,
  importConfig,
  listInstalledFontFamilies,
  loadConfig,
  openInEditor,
  runInTerminal,
  saveConfig,
  setWindowBackgroundColor,
} from "./commands";
import { PREVIEW_STORAGE_KEY } from "./preview";
import { appVersion, droppedPaths, listen, openDialog, openPath, setShellBackgroundColor } from "./services";

function installBridge(overrides: Partial<OrvikBridge> = {}) {
  const bridge = {
    invoke: vi.fn(async (_command: string, _args?: object): Promise<unknown> => null),
    shell: vi.fn(async (_service: string, _args?: object): Promise<unknown> => null),
    listen: vi.fn((_event: string, _handler: (payload: unknown) => void) => () => {}),
    ...overrides,
  };
  window.__ORVIK__ = bridge;
  return bridge;
}

afterEach(() => {
  delete window.__ORVIK__;
});

describe("preview mode (no desktop shell)", () => {
  it.each([
    { name: "nothing stored", stored: null, expected: defaultConfig() },
    { name: "text that is not JSON", stored: "{oops", expected: defaultConfig() },
    { name: "JSON that is not an object", stored: "[1,2]", expected: defaultConfig() },
    { name: "JSON null", stored: "null", expected: defaultConfig() },
    {
      name: "a stored record laid over the defaults, top level only",
      stored: JSON.stringify({ projects: [{ id: "p" }], appearance: { colorMode: "dark" }, extra: 1 }),
      expected: { ...defaultConfig(), projects: [{ id: "p" }], appearance: { colorMode: "dark" }, extra: 1 },
    },
  ])("load: $name", async ({ stored, expected }) => {
    if (stored !== null) window.localStorage.setItem(PREVIEW_STORAGE_KEY, stored);
    await expect(loadConfig()).resolves.toEqual(expected);
  });

  it("save writes the whole record under its key, and load reads it back", async () => {
    const config = build.config({ projects: [build.project("a", { title: "A", path: "/a" })] });
    await saveConfig(config);
    expect(JSON.parse(window.localStorage.getItem(PREVIEW_STORAGE_KEY)!)).toEqual(config);
    await expect(loadConfig()).resolves.toEqual(config);
  });

  it.each([
    { name: "export", call: () => exportConfig("/tmp/x.json"), message: "导出配置需要在桌面应用中使用" },
    { name: "import", call: () => importConfig("/tmp/x.json"), message: "导入配置需要在桌面应用中使用" },
    { name: "open in editor", call: () => openInEditor("code", ["{path}"], "/p"), message: "打开编辑器需要在桌面应用中使用" },
    { name: "run in terminal", call: () => runInTerminal({ kind: "system", command: "" }, "/p", "./start.sh"), message: "启动项目需要在桌面应用中使用" },
  ])("$name fails with its fixed message", async ({ call, message }) => {
    await expect(call()).rejects.toThrow(message);
  });

  it.each([
    { name: "filter folders", call: () => filterDirs(["/a"]), expected: [] },
    { name: "installed fonts", call: () => listInstalledFontFamilies(), expected: [] },
    { name: "window background", call: () => setWindowBackgroundColor(1, 1, 1, 1), expected: undefined },
    { name: "shell window background", call: () => setShellBackgroundColor(1, 1, 1, 255), expected: undefined },
    { name: "open dialog", call: () => openDialog({ directory: true }), expected: null },
    { name: "version", call: () => appVersion(), expected: "1.0.0" },
    {
      name: "agent server status",
      call: () => getMcpStatus(),
      expected: {
        name: "ORVIK MCP",
        available: false,
        address: "localhost:52501",
        url: "http://127.0.0.1:52501/mcp",
        configJson: { mcpServers: { orvik: { type: "streamable-http", url: "http://127.0.0.1:52501/mcp" } } },
        error: "Desktop app only",
      },
    },
  ])("$name answers without the core", async ({ call, expected }) => {
    await expect(call()).resolves.toEqual(expected);
  });

  it("has no event subscription", () => {
    const unlisten = listen("orvik-config-updated", () => {});
    expect(unlisten).toBeTypeOf("function");
    expect(() => unlisten()).not.toThrow();
  });

  it("cannot reveal folders", async () => {
    await expect(openPath("/p")).rejects.toThrow("打开文件夹需要在桌面应用中使用");
  });
});

describe("inside the desktop shell", () => {
  it.each([
    { name: "load", call: () => loadConfig(), command: "load_config", args: undefined },
    { name: "save", call: () => saveConfig(defaultConfig()), command: "save_config", args: { config: defaultConfig() } },
    { name: "export", call: () => exportConfig("/b.json"), command: "export_config", args: { targetPath: "/b.json" } },
    { name: "import", call: () => importConfig("/b.json"), command: "import_config", args: { sourcePath: "/b.json" } },
    {
      name: "open in editor",
      call: () => openInEditor("code", ["{path}"], "/p"),
      command: "open_in_editor",
      args: { command: "code", args: ["{path}"], path: "/p" },
    },
    {
      name: "run in terminal",
      call: () => runInTerminal({ kind: "custom", command: "kitty" }, "/p", "./start.sh"),
      command: "run_in_terminal",
      args: { terminal: { kind: "custom", command: "kitty" }, dir: "/p", command: "./start.sh" },
    },
    { name: "filter folders", call: () => filterDirs(["/a", "/b"]), command: "filter_dirs", args: { paths: ["/a", "/b"] } },
    { name: "fonts", call: () => listInstalledFontFamilies(), command: "list_installed_font_families", args: undefined },
    { name: "status", call: () => getMcpStatus(), command: "get_mcp_status", args: undefined },
    {
      name: "window colour",
      call: () => setWindowBackgroundColor(0.5, 0.25, 1, 1),
      command: "set_window_background_color",
      args: { red: 0.5, green: 0.25, blue: 1, alpha: 1 },
    },
  ])("$name sends $command", async ({ call, command, args }) => {
    const bridge = installBridge();
    await call();
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(bridge.invoke).toHaveBeenCalledWith(command, args);
  });

  it("hands back the core's result", async () => {
    installBridge({ invoke: async () => [{ path: "/a", name: "a" }] });
    await expect(filterDirs(["/a", "/f.txt"])).resolves.toEqual([{ path: "/a", name: "a" }]);
  });

  it("turns the core's error string into an Error with that text", async () => {
    installBridge({ invoke: () => Promise.reject("无法启动编辑器: No such file or directory (os error 2)") });
    const failure = openInEditor("nope", [], "/p");
    await expect(failure).rejects.toBeInstanceOf(Error);
    await expect(failure).rejects.toThrow("无法启动编辑器: No such file or directory (os error 2)");
  });

  it.each([
    { name: "version string", answer: "2.3.4", expected: "2.3.4" },
    { name: "empty answer", answer: "", expected: "1.0.0" },
    { name: "failure", answer: new Error("x"), expected: "1.0.0" },
  ])("version: $name", async ({ answer, expected }) => {
    installBridge({ shell: async () => { if (answer instanceof Error) throw answer; return answer; } });
    await expect(appVersion()).resolves.toBe(expected);
  });

  it("asks the shell for the window colour in 0–255 channels", async () => {
    const bridge = installBridge();
    await setShellBackgroundColor(23, 23, 23, 255);
    expect(bridge.shell).toHaveBeenCalledWith("window.setBackgroundColor", { red: 23, green: 23, blue: 23, alpha: 255 });
  });

  it("subscribes through the bridge and returns its unsubscribe handle", () => {
    const unlisten = vi.fn();
    const bridge = installBridge({ listen: vi.fn(() => unlisten) });
    const handler = () => {};
    listen("orvik-config-updated", handler)();
    expect(bridge.listen).toHaveBeenCalledWith("orvik-config-updated", handler);
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});

describe("file-drop payload", () => {
  it.each([
    { payload: { paths: ["/a", "/b"] }, expected: ["/a", "/b"] },
    { payload: { paths: ["/a", 3, null] }, expected: ["/a"] },
    { payload: { paths: "/a" }, expected: [] },
    { payload: null, expected: [] },
    { payload: "x", expected: [] },
  ])("$payload → $expected", ({ payload, expected }) => {
    expect(droppedPaths(payload)).toEqual(expected);
  });
});
