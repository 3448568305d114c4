import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderWindow } from "@/test/renderApp";
import { config, project } from "@/test/builders";
import { importDroppedFolders, projectFromFolder, type FolderImportDeps } from "./folderDrop";
import type { DirInfo, Project } from "@/model/types";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function folder(name: string): DirInfo {
  return { name, path: `/home/ann/${name}` };
}

function deps(folders: DirInfo[] | Error, existing: string[] = [], failAt = -1) {
  const added: Project[] = [];
  const value: FolderImportDeps = {
    filterDirs: async () => {
      if (folders instanceof Error) throw folders;
      return folders;
    },
    existingPaths: () => new Set(existing),
    addProject: async (project) => {
      if (added.length === failAt) throw new Error("disk full");
      added.push(project);
    },
  };
  return { value, added };
}

beforeEach(() => {
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.info).mockClear();
});

describe("importDroppedFolders", () => {
  it.each([
    { name: "only files", folders: [], existing: [], failAt: -1, result: { kind: "no-folder" }, added: [] },
    {
      name: "every folder already a project",
      folders: [folder("a")],
      existing: ["/home/ann/a"],
      failAt: -1,
      result: { kind: "all-exist" },
      added: [],
    },
    {
      name: "new folders in the filter's order, known ones skipped",
      folders: [folder("c"), folder("a"), folder("b")],
      existing: ["/home/ann/a"],
      failAt: -1,
      result: { kind: "imported", count: 2 },
      added: ["c", "b"],
    },
    {
      name: "the same folder twice becomes one project",
      folders: [folder("a"), folder("a")],
      existing: [],
      failAt: -1,
      result: { kind: "imported", count: 1 },
      added: ["a"],
    },
    {
      name: "paths compare exactly",
      folders: [{ name: "A", path: "/home/ann/A" }],
      existing: ["/home/ann/a", "/home/ann/A/"],
      failAt: -1,
      result: { kind: "imported", count: 1 },
      added: ["A"],
    },
    {
      name: "a failed addition keeps the ones before it",
      folders: [folder("a"), folder("b"), folder("c")],
      existing: [],
      failAt: 1,
      result: { kind: "failed", error: "disk full", count: 1 },
      added: ["a"],
    },
    {
      name: "a failing filter",
      folders: new Error("filter broke"),
      existing: [],
      failAt: -1,
      result: { kind: "failed", error: "filter broke", count: 0 },
      added: [],
    },
  ])("$name", async ({ folders, existing, failAt, result, added }) => {
    const fake = deps(folders, existing, failAt);
    await expect(importDroppedFolders(["/x"], undefined, fake.value)).resolves.toEqual(result);
    expect(fake.added.map((project) => project.title)).toEqual(added);
  });

  it.each([
    { categoryId: "work", expected: { categoryId: "work" } },
    { categoryId: undefined, expected: {} },
  ])("makes a card for a folder (category $categoryId)", ({ categoryId, expected }) => {
    const made = projectFromFolder(folder("app"), categoryId);
    expect(made).toEqual({
      id: expect.stringMatching(UUID),
      title: "app",
      description: "",
      path: "/home/ann/app",
      url: "",
      icon: "bot",
      iconColor: "blue",
      presets: [],
      ...expected,
    });
    expect("defaultPresetId" in made).toBe(false);
  });
});

describe("dropping folders on the window", () => {
  const showWindow = (projects: Project[] = []) => renderWindow(config({ projects }));

  it("adds three folders to the selected category in order and reports the count", async () => {
    const desktop = await showWindow();
    desktop.answer("filter_dirs", () => [folder("one"), folder("two"), folder("three")]);
    await userEvent.click(await screen.findByRole("button", { name: "分类 1" }));

    act(() => desktop.emit("orvik://file-drop", { paths: ["/home/ann/one", "/home/ann/two", "/home/ann/three"] }));

    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("已导入 3 个项目"));
    // The board asks about project folders too; the drop asked about the dropped paths.
    expect(desktop.calls("filter_dirs")).toContainEqual({ paths: ["/home/ann/one", "/home/ann/two", "/home/ann/three"] });
    expect(desktop.calls("save_config")).toHaveLength(3);
    expect(desktop.stored.projects.map((project) => [project.title, project.categoryId])).toEqual([
      ["one", "category-1"],
      ["two", "category-1"],
      ["three", "category-1"],
    ]);
    expect(vi.mocked(toast.success).mock.calls.filter(([text]) => text === "配置已保存")).toHaveLength(3);
  });

  it.each([
    { selection: "全部项目", categoryId: undefined },
    { selection: "未分类", categoryId: undefined },
    { selection: "分类 2", categoryId: "category-2" },
  ])("files them by the sidebar selection $selection", async ({ selection, categoryId }) => {
    const desktop = await showWindow();
    desktop.answer("filter_dirs", () => [folder("one")]);
    await userEvent.click(await screen.findByRole("button", { name: selection }));
    act(() => desktop.emit("orvik://file-drop", { paths: ["/home/ann/one"] }));
    await waitFor(() => expect(desktop.stored.projects).toHaveLength(1));
    expect(desktop.stored.projects[0]!.categoryId ?? undefined).toBe(categoryId);
  });

  it.each([
    { name: "only files", folders: [], toastKind: "error", text: "未检测到有效的文件夹" },
    { name: "a known folder", folders: [folder("known")], toastKind: "info", text: "所有文件夹已存在" },
  ] as const)("reports $name and changes nothing", async ({ folders, toastKind, text }) => {
    const known = project("k", { title: "known", path: "/home/ann/known" });
    const desktop = await showWindow([known]);
    // The drop must find the stored project already loaded, not the empty default.
    await screen.findByRole("article", { name: "known" });
    desktop.answer("filter_dirs", () => folders);
    act(() => desktop.emit("orvik://file-drop", { paths: ["/home/ann/known"] }));
    await waitFor(() => expect(toast[toastKind]).toHaveBeenCalledWith(text));
    expect(desktop.calls("save_config")).toHaveLength(0);
  });

  it("reports a failed import with the core's text", async () => {
    const desktop = await showWindow();
    desktop.answer("filter_dirs", () => [folder("one"), folder("two")]);
    let saves = 0;
    desktop.answer("save_config", (args) => {
      saves += 1;
      if (saves === 2) throw "保存配置失败: Read-only file system (os error 30)";
      desktop.stored = (args as { config: typeof desktop.stored }).config;
      return null;
    });
    act(() => desktop.emit("orvik://file-drop", { paths: ["/a", "/b"] }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("导入失败: 保存配置失败: Read-only file system (os error 30)"));
    expect(desktop.stored.projects.map((project) => project.title)).toEqual(["one"]);
  });
});
