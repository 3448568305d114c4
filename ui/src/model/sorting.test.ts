import { describe, expect, it } from "vitest";
import { project } from "@/test/builders";
import { readActivity, recentLaunches } from "./activity";
import { nameRanks, sortProjects, type SortOrder } from "./sorting";

const activity = readActivity({
  projects: {
    a: { lastLaunched: 10, launches: 1 },
    b: { lastOpened: 30, opens: 5 },
    c: { lastRun: 20, runs: 2, launches: 1, lastLaunched: 5 },
    bad: "nope",
  },
});

const ids = (order: SortOrder, projects = [project("a"), project("b"), project("c"), project("d")], language = "en-US", lastCommit?: (id: string) => number | undefined) =>
  sortProjects(projects, order, { activity, language, lastCommit: lastCommit && ((entry) => lastCommit(entry.id)) }).map((entry) => entry.id);

describe("sort orders", () => {
  it.each([
    // Stored order; never-used projects keep theirs after the used ones.
    { order: "manual", sorted: ["a", "b", "c", "d"] },
    { order: "recent", sorted: ["b", "c", "a", "d"] },
    { order: "used", sorted: ["b", "c", "a", "d"] },
  ] as const)("$order", ({ order, sorted }) => {
    expect(ids(order)).toEqual(sorted);
  });

  it("keeps the stored order among equals", () => {
    const same = [project("x"), project("y"), project("z")];
    expect(ids("recent", same)).toEqual(["x", "y", "z"]);
    expect(ids("used", same)).toEqual(["x", "y", "z"]);
  });

  it.each([
    { language: "zh-CN", titles: ["北京", "阿里", "长沙", "Zed", "apple"], sorted: ["阿里", "北京", "长沙", "apple", "Zed"] },
    { language: "en-US", titles: ["beta", "Alpha", "item 10", "item 9"], sorted: ["Alpha", "beta", "item 9", "item 10"] },
  ])("sorts names as $language reads them", ({ language, titles, sorted }) => {
    const projects = titles.map((title, index) => project(`p${index}`, { title }));
    const byName = sortProjects(projects, "name", { activity, language }).map((entry) => entry.title);
    // Chinese collations put Latin before Han or after; what matters is pinyin order among Han.
    if (language === "zh-CN") expect(byName.filter((title) => /\p{Script=Han}/u.test(title))).toEqual(["阿里", "北京", "长沙"]);
    else expect(byName).toEqual(sorted);
  });

  it.each([
    { language: "en-US", titles: ["beta", " Alpha", "alpha", "item 10", "item 9", "Beta", "", "ALPHA "], same: ["alpha", "ALPHA"] },
    { language: "zh-CN", titles: ["北京", "阿里", "长沙", "Zed", "apple", "北京 ", "Apple", "阿里"], same: ["apple", "Apple"] },
  ])("sorts names by their places in the catalogue as it collates them ($language)", ({ language, titles, same }) => {
    const projects = titles.map((title, index) => project(`p${index}`, { title, pinned: index === 3 }));
    const ranks = nameRanks(projects, language);
    // Titles that read the same share a place, so the stored order decides between them.
    expect(ranks.get(same[0]!)).toBeDefined();
    expect(ranks.get(same[0]!)).toBe(ranks.get(same[1]!));
    expect(nameRanks(projects, language)).toBe(ranks);
    const collated = sortProjects(projects, "name", { activity, language }).map((entry) => entry.id);
    expect(sortProjects(projects, "name", { activity, language, names: ranks }).map((entry) => entry.id)).toEqual(collated);
    // A part of the catalogue (a search's matches) sorts the same way.
    const part = projects.filter((_, index) => index % 2 === 0);
    expect(sortProjects(part, "name", { activity, language, names: ranks }).map((entry) => entry.id)).toEqual(sortProjects(part, "name", { activity, language }).map((entry) => entry.id));
    // Ranks of another catalogue do not know these titles: the names are collated then.
    const other = nameRanks([project("x", { title: "other" })], language);
    expect(sortProjects(projects, "name", { activity, language, names: other }).map((entry) => entry.id)).toEqual(collated);
  });

  it("sorts by last commit, projects without one last", () => {
    const commits: Record<string, number> = { b: 100, c: 300 };
    expect(ids("commit", undefined, "en-US", (id) => commits[id])).toEqual(["c", "b", "a", "d"]);
  });

  it("puts pinned projects first in every order, in the order they were pinned", () => {
    const projects = [project("a"), project("b", { pinned: true }), project("c"), project("d", { pinned: true }), project("e", { pinned: true })];
    const pinOrder = new Map([
      ["e", 1],
      ["b", 2],
    ]);
    for (const order of ["manual", "recent", "name", "used"] as const) {
      const sorted = sortProjects(projects, order, { activity, language: "en-US" }, pinOrder).map((entry) => entry.id);
      // e then b by when they were pinned; d has no pin time and follows in stored order.
      expect(sorted.slice(0, 3)).toEqual(["e", "b", "d"]);
    }
  });
});

describe("activity", () => {
  it("lists the recent launches, in a terminal or the run panel, newest first", () => {
    // c was launched at 5 but run in the panel at 20; b was only opened in the editor.
    expect(recentLaunches(activity)).toEqual(["c", "a"]);
    expect(recentLaunches(activity, 1)).toEqual(["c"]);
    expect(readActivity(null).size).toBe(0);
    expect(readActivity({ projects: [] }).size).toBe(0);
  });
});
