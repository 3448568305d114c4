import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig } from "@/model/defaults";
import type { AppConfig } from "@/model/types";
import { config, project } from "@/test/builders";
import { renderWindow } from "@/test/renderApp";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  vi.mocked(toast.success).mockClear();
});

const stored = (extra: Partial<AppConfig> = {}): AppConfig =>
  config({ projects: [project("one", { categoryId: "category-2" }), project("two", { categoryId: "category-2" }), project("three")], ...extra });

const nav = () => screen.getByRole("navigation");
const row = (name: RegExp) => within(nav()).getByRole("button", { name });
const heading = () => screen.getByRole("heading", { level: 1 });

function rightClick(element: Element) {
  fireEvent.contextMenu(element, { clientX: 40, clientY: 300 });
}

describe("category context menu", () => {
  it.each([
    { name: "empty space", target: () => nav(), entries: ["新增分类"] },
    { name: "a category row", target: () => row(/^分类 1/), entries: ["重命名", "删除"] },
    { name: "all projects", target: () => row(/^全部项目/), entries: [] },
    { name: "uncategorized", target: () => row(/^未分类/), entries: [] },
  ])("on $name offers $entries", async ({ target, entries }) => {
    await renderWindow(stored());
    await screen.findByRole("article", { name: "one" });
    rightClick(target());
    if (entries.length === 0) {
      expect(screen.queryByRole("menu")).not.toBeInTheDocument();
      return;
    }
    const menu = await screen.findByRole("menu");
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(entries);
  });
});

describe("category dialogs", () => {
  it("creates a category with the proposed name, saves with a toast and selects it", async () => {
    const desktop = await renderWindow(stored());
    await screen.findByRole("article", { name: "one" });
    rightClick(nav());
    await userEvent.click(await screen.findByRole("menuitem", { name: "新增分类" }));
    const field = await screen.findByRole("textbox", { name: "新增分类" });
    expect(field).toHaveValue("分类 3");
    expect(field).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(desktop.stored.categories.map((category) => category.name)).toEqual(["分类 1", "分类 2", "分类 3"]));
    expect(desktop.stored.categories[2]!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(toast.success).toHaveBeenCalledWith("配置已保存");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(heading()).toHaveTextContent(/^分类 3$/);
  });

  it.each([
    { typed: "   ", saved: null },
    { typed: "  Work  ", saved: "Work" },
  ])("renames from the stored name; '$typed' saves $saved", async ({ typed, saved }) => {
    const desktop = await renderWindow(stored({ appearance: { ...defaultConfig().appearance, language: "en-US" } }));
    await screen.findByRole("article", { name: "one" });
    rightClick(row(/^Category 1/));
    await userEvent.click(await screen.findByRole("menuitem", { name: "Rename" }));
    const field = await screen.findByRole("textbox", { name: "Rename category" });
    expect(field).toHaveValue("分类 1");
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}{Enter}`);
    if (saved === null) {
      expect(desktop.calls("save_config")).toHaveLength(0);
      expect(screen.getByRole("dialog")).toBeInTheDocument();
    } else {
      await waitFor(() => expect(desktop.stored.categories[0]).toEqual({ id: "category-1", name: saved }));
      expect(row(/^Work/)).toBeInTheDocument();
    }
  });

  it("deletes a selected category, keeping its projects as uncategorised", async () => {
    const desktop = await renderWindow(stored());
    await screen.findByRole("article", { name: "one" });
    expect(row(/^未分类/)).toHaveTextContent("未分类1");
    await userEvent.click(row(/^分类 2/));
    rightClick(row(/^分类 2/));
    await userEvent.click(await screen.findByRole("menuitem", { name: "删除" }));
    const dialog = await screen.findByRole("dialog", { name: "删除分类" });
    expect(dialog).toHaveTextContent("删除分类后，分类下的项目会保留为未分类。");
    await userEvent.click(within(dialog).getByRole("button", { name: "删除" }));
    await waitFor(() => expect(desktop.stored.categories.map((category) => category.id)).toEqual(["category-1"]));
    expect(desktop.stored.projects.map((entry) => entry.categoryId)).toEqual([undefined, undefined, undefined]);
    expect(desktop.calls("save_config")).toHaveLength(1);
    await waitFor(() => expect(heading()).toHaveTextContent("全部项目（3）"));
    expect(row(/^未分类/)).toHaveTextContent("未分类3");
  });

  it("keeps the dialog when the save fails", async () => {
    const desktop = await renderWindow(stored());
    await screen.findByRole("article", { name: "one" });
    desktop.fail("save_config", "保存配置失败: disk full");
    rightClick(nav());
    await userEvent.click(await screen.findByRole("menuitem", { name: "新增分类" }));
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("保存失败: 保存配置失败: disk full"));
    expect(screen.getByRole("textbox", { name: "新增分类" })).toHaveValue("分类 3");
  });
});
