import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { config } from "@/test/builders";
import { renderWindow } from "@/test/renderApp";

vi.mock("sonner", async (original) => (await import("@/test/toasts")).withToastSpies(await original()));

beforeEach(() => {
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.success).mockClear();
});

async function openNewFolder() {
  await userEvent.click(await screen.findByRole("button", { name: "更多新建方式" }));
  await userEvent.click(await screen.findByRole("menuitem", { name: "新建项目文件夹…" }));
  return screen.findByTestId("new-folder-dialog");
}

describe("a new project folder", () => {
  it("creates the folder from a template with Git, adds its card and opens the project dialog on it", async () => {
    const desktop = await renderWindow(config({ projectTemplatesFolder: "/home/ann/templates" }), { homeDir: "/home/ann" });
    desktop.answer("list_templates", () => ["go-service", "react-app"]);
    desktop.answer("create_project_folder", (args) => ({ path: `${args!.parent}/${args!.name}`, name: args!.name, git: true, committed: true }));
    const dialog = await openNewFolder();
    expect(within(dialog).getByLabelText("父文件夹")).toHaveValue("/home/ann");
    await userEvent.type(within(dialog).getByLabelText("文件夹名称"), "shop");
    await userEvent.click(within(dialog).getByRole("combobox", { name: "模板" }));
    await userEvent.click(await screen.findByRole("option", { name: "react-app" }));
    await userEvent.click(within(dialog).getByRole("button", { name: "创建" }));
    await waitFor(() => expect(desktop.calls("create_project_folder")).toEqual([{ parent: "/home/ann", name: "shop", git: true, template: "/home/ann/templates/react-app" }]));
    await waitFor(() => expect(desktop.stored.projects.map((project) => [project.title, project.path])).toEqual([["shop", "/home/ann/shop"]]));
    expect(desktop.stored.projects[0]!.presets.map((preset) => preset.command)).toEqual(["./start.sh"]);
    const projectDialog = await screen.findByTestId("project-dialog");
    expect(within(projectDialog).getByRole("heading", { name: "编辑项目" })).toBeInTheDocument();
    expect(window.localStorage.getItem("orvik:new-folder-parent")).toBe("/home/ann");
  });

  it.each([
    { name: "a name that exists", error: { message: "项目文件夹已存在: /home/ann/shop", code: "folderExists", detail: "/home/ann/shop" }, toastText: "创建失败: 项目文件夹已存在: /home/ann/shop" },
    { name: "an unwritable parent", error: { message: "Permission denied (os error 13)", code: "", detail: "" }, toastText: "创建失败: Permission denied (os error 13)" },
  ])("refuses $name, adds nothing and stays open", async ({ error, toastText }) => {
    const desktop = await renderWindow(config(), { homeDir: "/home/ann" });
    desktop.fail("create_project_folder", error);
    const dialog = await openNewFolder();
    // Without a templates folder there is nothing to choose.
    expect(within(dialog).getByRole("combobox", { name: "模板" })).toBeDisabled();
    await userEvent.type(within(dialog).getByLabelText("文件夹名称"), "shop{Enter}");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(toastText));
    expect(desktop.stored.projects).toEqual([]);
    expect(screen.getByTestId("new-folder-dialog")).toBeInTheDocument();
  });

  it("creates once however often Enter is pressed while the folder is being made", async () => {
    const desktop = await renderWindow(config(), { homeDir: "/home/ann" });
    let finish = () => {};
    desktop.answer("create_project_folder", (args) => new Promise((done) => (finish = () => done({ path: `${args!.parent}/${args!.name}`, name: args!.name, git: false, committed: false }))));
    const dialog = await openNewFolder();
    await userEvent.type(within(dialog).getByLabelText("文件夹名称"), "shop{Enter}{Enter}{Enter}");
    expect(desktop.calls("create_project_folder")).toHaveLength(1);
    finish();
    await waitFor(() => expect(desktop.stored.projects.map((project) => project.title)).toEqual(["shop"]));
    expect(toast.error).not.toHaveBeenCalled();
  });
});
