import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { defaultConfig } from "@/config/defaults";
import type { AppConfig, Project } from "@/config/types";
import { renderAppShell } from "@/test/renderApp";
import { selectionTitle, visibleProjects } from "./selection";

function project(id: string, categoryId?: string, extra: Partial<Project> = {}): Project {
  return { id, title: id, description: "", path: `/p/${id}`, url: "", presets: [], ...(categoryId ? { categoryId } : {}), ...extra };
}

function config(extra: Partial<AppConfig> = {}): AppConfig {
  return {
    ...defaultConfig(),
    categories: [
      { id: "category-1", name: "分类 1" },
      { id: "work", name: "Work" },
    ],
    projects: [project("a", "category-1"), project("b", "work"), project("c", "work"), project("d")],
    ...extra,
  };
}

function rowTexts() {
  const nav = screen.getByRole("navigation");
  return within(nav)
    .getAllByRole("button")
    .map((row) => row.textContent);
}

describe("AppShell", () => {
  it.each([
    {
      language: "zh-CN",
      subtitle: "本地项目启动器",
      rows: ["全部项目4", "分类 11", "Work2", "未分类1"],
      title: "全部项目（4）",
    },
    {
      language: "en-US",
      subtitle: "Local project launcher",
      rows: ["All Projects4", "Category 11", "Work2", "Uncategorized1"],
      title: "All Projects (4)",
    },
  ])("shows the brand, the categories and the title in $language", async ({ language, subtitle, rows, title }) => {
    await renderAppShell(config({ appearance: { ...defaultConfig().appearance, language } }));
    await waitFor(() => expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent(title));
    expect(screen.getByText("ORVIK")).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "Orvik" })).toHaveAttribute("data-logo-variant", "light");
    expect(rowTexts()).toEqual(rows);
  });

  it("omits counts of zero and picks the logo by colour mode", async () => {
    await renderAppShell(config({ projects: [], appearance: { ...defaultConfig().appearance, colorMode: "dark" } }));
    await waitFor(() => expect(screen.getByRole("img", { name: "Orvik" })).toHaveAttribute("data-logo-variant", "dark"));
    expect(rowTexts()).toEqual(["全部项目", "分类 1", "Work", "未分类"]);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent(/^全部项目$/);
  });

  it("selects a row and titles the panel after it", async () => {
    await renderAppShell(config());
    await userEvent.click(await screen.findByRole("button", { name: /^Work/ }));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Work（2）");
    expect(screen.getByRole("button", { name: /^Work/ })).toHaveAttribute("aria-current", "true");
    await userEvent.click(screen.getByRole("button", { name: /^未分类/ }));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("未分类（1）");
  });

  it("titles a selected category that has disappeared as projects, without a number", async () => {
    const desktop = await renderAppShell(config());
    await userEvent.click(await screen.findByRole("button", { name: /^Work/ }));
    desktop.stored = config({ categories: [{ id: "category-1", name: "分类 1" }] });
    act(() => desktop.emit("orvik-config-updated", null));
    await waitFor(() => expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent(/^项目$/));
  });
});

describe("visible projects and titles", () => {
  const projects = [
    project("my-app", "work"),
    project("notes", undefined, { description: "An App for notes" }),
    project("tool", "work", { path: "/srv/apps/tool" }),
    project("other", undefined),
  ];

  it.each([
    { selection: "all", search: "", expected: ["my-app", "notes", "tool", "other"] },
    { selection: "all", search: "APP", expected: ["my-app", "notes", "tool"] },
    { selection: "all", search: "  ", expected: ["my-app", "notes", "tool", "other"] },
    { selection: "__uncategorized__", search: "", expected: ["notes", "other"] },
    { selection: "work", search: "tool", expected: ["tool"] },
    { selection: "gone", search: "", expected: [] },
  ])("$selection / $search", ({ selection, search, expected }) => {
    expect(visibleProjects(projects, selection, search).map((entry) => entry.id)).toEqual(expected);
  });

  it.each([
    { language: "en-US", selection: "all", count: 12, expected: "All Projects (12)" },
    { language: "zh-CN", selection: "all", count: 12, expected: "全部项目（12）" },
    { language: "en-US", selection: "category-1", count: 0, expected: "Category 1" },
    { language: "zh-CN", selection: "missing", count: 0, expected: "项目" },
  ] as const)("$language $selection $count → $expected", ({ language, selection, count, expected }) => {
    expect(selectionTitle(language, selection, [{ id: "category-1", name: "分类 1" }], count)).toBe(expected);
  });
});
