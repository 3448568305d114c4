import { describe, expect, it } from "vitest";
import { addCategory, categoryNameFrom, moveProjectToCategory, removeCategory, renameCategory, reorderCategories } from "./categories";
import { reorderProjects } from "./reorder";
import type { AppConfig, Project } from "./types";
import { config as withDefaults, project } from "@/test/builders";

const config = (projects: Project[]): AppConfig =>
  withDefaults({
    categories: [
      { id: "a", name: "A" },
      { id: "b", name: "B" },
      { id: "c", name: "C" },
    ],
    projects,
  });

describe("reordering categories", () => {
  it.each([
    { name: "third onto first", dragged: "c", target: "a", order: ["c", "a", "b"] },
    { name: "first onto third", dragged: "a", target: "c", order: ["b", "c", "a"] },
    { name: "second onto third", dragged: "b", target: "c", order: ["a", "c", "b"] },
    { name: "onto itself", dragged: "b", target: "b", order: null },
    { name: "a missing one", dragged: "x", target: "a", order: null },
  ])("$name", ({ dragged, target, order }) => {
    expect(reorderCategories(config([]).categories, dragged, target)?.map((category) => category.id) ?? null).toEqual(order);
  });
});

describe("reordering projects among the visible ones", () => {
  const all = ["A", "B", "C", "D"].map((id) => project(id));
  it.each([
    { name: "D onto A with B hidden", visible: ["A", "C", "D"], dragged: "D", target: "A", stored: ["D", "B", "A", "C"] },
    { name: "first onto third", visible: ["A", "B", "C", "D"], dragged: "A", target: "C", stored: ["B", "C", "A", "D"] },
    { name: "third onto first", visible: ["A", "B", "C", "D"], dragged: "C", target: "A", stored: ["C", "A", "B", "D"] },
    { name: "neighbours with hidden ones between", visible: ["B", "D"], dragged: "B", target: "D", stored: ["A", "D", "C", "B"] },
    { name: "onto itself", visible: ["A", "B"], dragged: "A", target: "A", stored: null },
    { name: "onto a hidden project", visible: ["A", "C"], dragged: "A", target: "B", stored: null },
  ])("$name", ({ visible, dragged, target, stored }) => {
    expect(reorderProjects(all, visible, dragged, target)?.map((entry) => entry.id) ?? null).toEqual(stored);
  });
});

describe("category changes", () => {
  it.each([
    { typed: "  Work  ", name: "Work" },
    { typed: "   ", name: null },
    { typed: "", name: null },
    { typed: "分类 3", name: "分类 3" },
  ])("a typed name '$typed' gives $name", ({ typed, name }) => {
    expect(categoryNameFrom(typed)).toBe(name);
  });

  it("deleting a category keeps its projects, uncategorised, and leaves the others alone", () => {
    const next = removeCategory(config([project("p1", { categoryId: "b" }), project("p2", { categoryId: "b" }), project("p3", { categoryId: "a" }), project("p4")]), "b");
    expect(next.categories.map((category) => category.id)).toEqual(["a", "c"]);
    expect(next.projects.map((entry) => [entry.id, entry.categoryId])).toEqual([
      ["p1", undefined],
      ["p2", undefined],
      ["p3", "a"],
      ["p4", undefined],
    ]);
    expect("categoryId" in next.projects[0]!).toBe(false);
  });

  it.each([
    { name: "adding", change: (c: AppConfig) => addCategory(c, { id: "d", name: "D" }) },
    { name: "renaming", change: (c: AppConfig) => renameCategory(c, "a", "Renamed") },
    { name: "deleting another", change: (c: AppConfig) => removeCategory(c, "c") },
  ])("$name also clears a categoryId that names no category", ({ change }) => {
    const next = change(config([project("lost", { categoryId: "gone" }), project("kept", { categoryId: "a" })]));
    expect(next.projects.map((entry) => entry.categoryId)).toEqual([undefined, "a"]);
  });

  it.each([
    { target: "c", categoryId: "c" },
    { target: null, categoryId: undefined },
  ])("files a project into $target", ({ target, categoryId }) => {
    const next = moveProjectToCategory(config([project("p", { categoryId: "a" }), project("q", { categoryId: "b" })]), "p", target);
    expect(next.projects.map((entry) => entry.categoryId)).toEqual([categoryId, "b"]);
  });
});
