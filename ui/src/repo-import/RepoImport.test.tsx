import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig, Project } from "@/model/types";
import type { FakeDesktop } from "@/test/bridge";
import * as build from "@/test/builders";
import { renderWindow } from "@/test/renderApp";
import { importCandidates } from "./plan";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  for (const kind of ["success", "error", "info"] as const) vi.mocked(toast[kind]).mockClear();
});

const SCAN_EVENT = "orvik://repo-scan";

/** A project filed under Work, the one category of these tests. */
const project = (id: string, path: string): Project => build.project(id, { path, categoryId: "work" });

const config = (projects: Project[]): AppConfig => build.config({ categories: [{ id: "work", name: "Work" }], projects });

/** A desktop whose folder picker answers `root` and whose searches wait until the test settles them. */
function scanningDesktop(root: string | null) {
  const scans: Array<{ args: Record<string, unknown>; settle(value: unknown): void; fail(error: unknown): void }> = [];
  const setup = (fake: FakeDesktop) => {
    fake.shell.mockImplementation(async (service: string) => (service === "dialog.open" ? root : null));
    fake.answer(
      "scan_repositories",
      (args) => new Promise((settle, fail) => scans.push({ args: args!, settle, fail })),
    );
  };
  return { scans, setup };
}

const dialog = () => screen.getByRole("dialog", { name: "从文件夹导入仓库" });
const repositories = () =>
  within(dialog())
    .getAllByRole("checkbox")
    .slice(1)
    .map((box) => {
      const label = box.closest("label")!;
      return `${label.getAttribute("data-repository")} ${(box as HTMLInputElement).checked ? "[x]" : "[ ]"}${(box as HTMLInputElement).disabled ? " disabled" : ""}`;
    });

describe("importing repositories from a folder", () => {
  it("searches the chosen folder with progress, lists what it found and adds the checked ones in one save", async () => {
    const { scans, setup } = scanningDesktop("/code");
    const desktop = await renderWindow(config([project("known", "/code/known/")]), { setup });
    await userEvent.click(within(screen.getByRole("navigation")).getByRole("button", { name: /^Work/ }));
    await userEvent.click(screen.getByRole("button", { name: "从文件夹导入仓库…" }));

    await waitFor(() => expect(scans).toHaveLength(1));
    expect(desktop.shell).toHaveBeenCalledWith("dialog.open", { directory: true, multiple: false, filters: [] });
    const { scanId, root, maxDepth } = scans[0]!.args;
    expect({ root, maxDepth }).toEqual({ root: "/code", maxDepth: 4 });

    // Progress of another search is not ours.
    act(() => desktop.emit(SCAN_EVENT, { scanId: "other", progress: 0.9, folders: 9, found: 9 }));
    act(() => desktop.emit(SCAN_EVENT, { scanId, progress: 0.42, folders: 1200, found: 2 }));
    const bar = within(dialog()).getByRole("progressbar");
    expect(bar).toHaveAttribute("aria-valuenow", "42");
    expect(dialog()).toHaveTextContent("已查看 1200 个文件夹");
    expect(dialog()).toHaveTextContent("找到 2 个仓库");
    expect(within(dialog()).getByRole("button", { name: "导入所选（0）" })).toBeDisabled();

    await act(async () =>
      scans[0]!.settle({
        cancelled: false,
        folders: 3000,
        repositories: [
          { path: "/code/api", name: "api", command: "npm run dev" },
          { path: "/code/known", name: "known" },
          { path: "/code/tools/cli", name: "cli", command: null },
        ],
      }),
    );
    expect(within(dialog()).queryByRole("progressbar")).toBeNull();
    expect(repositories()).toEqual(["/code/api [x]", "/code/known [ ] disabled", "/code/tools/cli [x]"]);
    expect(within(dialog()).getByText("已添加")).toBeInTheDocument();
    expect(dialog()).toHaveTextContent("导入到: Work");

    // Unchecked and checked again through "select all".
    await userEvent.click(within(dialog()).getAllByRole("checkbox")[1]!);
    expect(within(dialog()).getByRole("button", { name: "导入所选（1）" })).toBeEnabled();
    await userEvent.click(within(dialog()).getByRole("checkbox", { name: "全选" }));
    await userEvent.click(within(dialog()).getByRole("button", { name: "导入所选（2）" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(desktop.calls("save_config")).toHaveLength(1);
    const saved = desktop.stored.projects;
    expect(saved.map((entry) => entry.path)).toEqual(["/code/known/", "/code/api", "/code/tools/cli"]);
    // The folder that shows how it starts gets that command as its one preset.
    const preset = saved[1]!.presets[0]!;
    expect(saved[1]!.presets).toEqual([{ id: preset.id, name: "Start", command: "npm run dev" }]);
    expect(saved[1]!.defaultPresetId).toBe(preset.id);
    for (const [entry, name, presets] of [
      [saved[1]!, "api", saved[1]!.presets],
      [saved[2]!, "cli", []],
    ] as const) {
      expect(entry).toEqual({
        id: entry.id,
        title: name,
        description: "",
        path: entry.path,
        url: "",
        icon: "bot",
        iconColor: "blue",
        presets,
        ...(presets.length > 0 ? { defaultPresetId: preset.id } : {}),
        categoryId: "work",
      });
      expect(entry.id).toMatch(/^[0-9a-f-]{36}$/);
    }
    expect(toast.success).toHaveBeenCalledWith("已导入 2 个项目");
  });

  it("stops the search in the core when cancelled, and saves nothing", async () => {
    const { scans, setup } = scanningDesktop("/big");
    const desktop = await renderWindow(config([]), { setup });
    // The empty board offers the import too.
    const empty = screen.getByRole("heading", { name: "还没有项目" }).parentElement!;
    await userEvent.click(within(empty).getByRole("button", { name: "从文件夹导入仓库…" }));
    await waitFor(() => expect(scans).toHaveLength(1));
    act(() => desktop.emit(SCAN_EVENT, { scanId: scans[0]!.args.scanId, progress: 0.1, folders: 50, found: 0 }));

    await userEvent.click(within(dialog()).getByRole("button", { name: "取消" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(desktop.calls("cancel_repository_scan")).toEqual([{ scanId: scans[0]!.args.scanId }]);
    // The core answers the stopped search; nothing comes of it.
    await act(async () => scans[0]!.settle({ cancelled: true, folders: 50, repositories: [{ path: "/big/a", name: "a" }] }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(desktop.calls("save_config")).toHaveLength(0);
  });

  it("searches again at another depth, stopping the search that runs", async () => {
    const { scans, setup } = scanningDesktop("/code");
    const desktop = await renderWindow(config([]), { setup });
    await userEvent.click(screen.getAllByRole("button", { name: "从文件夹导入仓库…" })[0]!);
    await waitFor(() => expect(scans).toHaveLength(1));
    await userEvent.click(within(dialog()).getByRole("combobox", { name: "查找深度" }));
    await userEvent.click(await screen.findByRole("option", { name: "2 层" }));
    await waitFor(() => expect(scans).toHaveLength(2));
    expect(scans[1]!.args.maxDepth).toBe(2);
    expect(desktop.calls("cancel_repository_scan")).toEqual([{ scanId: scans[0]!.args.scanId }]);
    await act(async () => scans[0]!.settle({ cancelled: true, folders: 1, repositories: [{ path: "/code/stale", name: "stale" }] }));
    await act(async () => scans[1]!.settle({ cancelled: false, folders: 10, repositories: [] }));
    expect(dialog()).toHaveTextContent("没有找到 Git 仓库");
    expect(dialog()).toHaveTextContent("2 层以内的子文件夹中没有仓库");
  });

  it("shows the search from its start at every change of depth, also back to a depth searched before", async () => {
    const { scans, setup } = scanningDesktop("/code");
    await renderWindow(config([]), { setup });
    await userEvent.click(screen.getAllByRole("button", { name: "从文件夹导入仓库…" })[0]!);
    await waitFor(() => expect(scans).toHaveLength(1));
    const firstDepth = scans[0]!.args.maxDepth;
    await act(async () => scans[0]!.settle({ cancelled: false, folders: 3, repositories: [{ path: "/code/a", name: "a" }] }));
    expect(dialog()).not.toHaveTextContent("正在查找仓库…");
    for (const [count, depth] of [[2, 2], [3, firstDepth]] as const) {
      await userEvent.click(within(dialog()).getByRole("combobox", { name: "查找深度" }));
      await userEvent.click(await screen.findByRole("option", { name: `${String(depth)} 层` }));
      await waitFor(() => expect(scans).toHaveLength(count));
      expect(dialog()).toHaveTextContent("正在查找仓库…");
    }
  });

  it.each([
    { what: "the picker is closed", root: null, failure: undefined, shown: null },
    { what: "the search fails", root: "/gone", failure: "扫描文件夹失败: No such file or directory (os error 2)", shown: "扫描失败: 扫描文件夹失败: No such file or directory (os error 2)" },
  ])("does nothing more when $what", async ({ root, failure, shown }) => {
    const { scans, setup } = scanningDesktop(root);
    const desktop = await renderWindow(config([]), { setup });
    await userEvent.click(screen.getAllByRole("button", { name: "从文件夹导入仓库…" })[0]!);
    await waitFor(() => expect(desktop.shell).toHaveBeenCalledWith("dialog.open", expect.anything()));
    if (failure === undefined) {
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(scans).toHaveLength(0);
      return;
    }
    await waitFor(() => expect(scans).toHaveLength(1));
    await act(async () => scans[0]!.fail(failure));
    expect(within(dialog()).getByRole("alert")).toHaveTextContent(shown!);
    expect(within(dialog()).getByRole("button", { name: "导入所选（0）" })).toBeDisabled();
  });
});

describe("importCandidates", () => {
  it("marks folders that are projects already, ignoring trailing slashes, and lists each folder once", () => {
    const projects = [project("a", "/r/a/"), project("root", "/")];
    const found = [
      { path: "/r/a", name: "a" },
      { path: "/r/b", name: "b" },
      { path: "/r/b/", name: "b" },
      { path: "/", name: "/" },
    ];
    expect(importCandidates(found, projects)).toEqual([
      { path: "/r/a", name: "a", existing: true },
      { path: "/r/b", name: "b", existing: false },
      { path: "/", name: "/", existing: true },
    ]);
  });
});
