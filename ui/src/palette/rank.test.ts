import { describe, expect, it } from "vitest";
import type { Project } from "@/model/types";
import * as build from "@/test/builders";
import { createRanker, lowerKeepingLength, matchPositions, positionBonuses, queryWords, rankProjects } from "./rank";

const project = (id: string, extra: Partial<Project> = {}): Project => build.project(id, { path: `/srv/${id}`, ...extra });

const ids = (projects: readonly Project[], query: string, recent: readonly string[] = []) =>
  rankProjects(projects, query, recent).map((entry) => entry.project.id);

describe("rankProjects with a query", () => {
  it.each([
    {
      name: "an exact title beats the same word in a path",
      projects: [project("p1", { title: "Website", path: "/srv/notes" }), project("p2", { title: "notes" })],
      query: "notes",
      expected: ["p2", "p1"],
    },
    {
      name: "the title counts more than the path, the path more than the description",
      projects: [
        project("in-description", { title: "one", path: "/x/one", description: "the ledger" }),
        project("in-path", { title: "two", path: "/x/ledger" }),
        project("in-title", { title: "ledger", path: "/x/three" }),
      ],
      query: "ledger",
      expected: ["in-title", "in-path", "in-description"],
    },
    {
      name: "letters together beat word starts, which beat letters inside words",
      projects: [project("rapid"), project("a-p-i"), project("api-gateway")],
      query: "api",
      expected: ["api-gateway", "a-p-i", "rapid"],
    },
    {
      name: "word starts after separators and case changes beat letters inside words",
      projects: [project("appbox"), project("ProjectBoard"), project("project-board")],
      query: "pb",
      expected: ["project-board", "ProjectBoard", "appbox"],
    },
    {
      name: "a match at the start of the title beats one further in",
      projects: [project("my-app"), project("app")],
      query: "app",
      expected: ["app", "my-app"],
    },
    {
      name: "case does not matter on either side",
      projects: [project("MyAPI", { title: "MyAPI" }), project("other", { title: "ÉCOLE" })],
      query: "Api",
      expected: ["MyAPI"],
    },
    {
      name: "non-ASCII capitals match their lower case",
      projects: [project("school", { title: "ÉCOLE" })],
      query: "éc",
      expected: ["school"],
    },
    {
      name: "CJK titles: a title starting with the word first, letters must keep their order",
      projects: [
        project("mine", { title: "我的项目" }),
        project("manage", { title: "项目管理" }),
        project("reversed", { title: "目项" }),
      ],
      query: "项目",
      expected: ["manage", "mine"],
    },
    {
      name: "CJK characters each start a word, so the initials of a longer title match",
      projects: [project("a", { title: "前端 工具" }), project("b", { title: "前后端工作" })],
      query: "前工",
      expected: ["a", "b"],
    },
    {
      name: "every word of the query has to be found, in any field",
      projects: [
        project("both", { title: "web shop", path: "/srv/12" }),
        project("one", { title: "web blog" }),
        project("split", { title: "blog", description: "for the web" }),
      ],
      query: "web  blog",
      expected: ["one", "split"],
    },
    {
      name: "letters out of order do not match",
      projects: [project("api")],
      query: "ipa",
      expected: [],
    },
    {
      name: "equal scores keep the stored order",
      projects: [project("b", { title: "tool" }), project("a", { title: "tool" }), project("c", { title: "tool" })],
      query: "to",
      expected: ["b", "a", "c"],
    },
  ])("$name", ({ projects, query, expected }) => {
    expect(ids(projects, query)).toEqual(expected);
  });

  it("ignores the recent launches while there is a query", () => {
    const projects = [project("alpha"), project("alps")];
    expect(ids(projects, "alp", ["alps"])).toEqual(["alpha", "alps"]);
  });
});

describe("rankProjects with a blank query", () => {
  const projects = [project("a"), project("b"), project("c"), project("d")];

  it.each([
    { name: "no recent launches: stored order", recent: [], expected: ["a", "b", "c", "d"], flagged: [] },
    { name: "recent first, most recent first", recent: ["c", "a"], expected: ["c", "a", "b", "d"], flagged: ["c", "a"] },
    { name: "ids of removed projects are skipped", recent: ["gone", "d", "also-gone"], expected: ["d", "a", "b", "c"], flagged: ["d"] },
    { name: "a repeated id counts once", recent: ["b", "b"], expected: ["b", "a", "c", "d"], flagged: ["b"] },
  ])("$name", ({ recent, expected, flagged }) => {
    for (const query of ["", "   "]) {
      const ranked = rankProjects(projects, query, recent);
      expect(ranked.map((entry) => entry.project.id)).toEqual(expected);
      expect(ranked.filter((entry) => entry.recent).map((entry) => entry.project.id)).toEqual(flagged);
    }
  });
});

describe("createRanker", () => {
  // Enough look-alike records that narrowing has work to skip and ties to keep in order.
  const words = ["api", "web", "service", "tools", "data"];
  const catalogue = Array.from({ length: 120 }, (_, i) =>
    project(`p${i}`, {
      title: `${words[i % words.length]}-project-${i % 7}`,
      path: `/home/dev/${words[(i * 3) % words.length]}/p${i}`,
      description: i % 4 === 0 ? "web service for data" : "",
    }),
  );

  it("answers exactly as ranking from scratch while a query is typed, edited and cleared", () => {
    const rank = createRanker();
    const typed = ["s", "se", "ser", "serv", "serv ", "serv 3", "serv", "ser", "sea", "", "w", "we", "web d", "web da", "tools-project-6", "t"];
    for (const query of typed) {
      expect(rank(catalogue, query, ["p5"]).map((entry) => entry.project.id), query).toEqual(ids(catalogue, query, ["p5"]));
    }
  });

  it("scores the whole catalogue again when the projects change", () => {
    const rank = createRanker();
    rank(catalogue, "zz");
    const grown = [...catalogue, project("zz-top")];
    expect(rank(grown, "zzt").map((entry) => entry.project.id)).toEqual(["zz-top"]);
  });
});

describe("matchPositions", () => {
  it.each([
    { name: "letters in the title", extra: { title: "my-app" }, query: "app", title: [3, 4, 5], path: [] },
    { name: "word starts in the title", extra: { title: "project board" }, query: "pb", title: [0, 8], path: [] },
    { name: "a word found best in the path marks the path", extra: { title: "x", path: "/srv/ledger" }, query: "led", title: [], path: [5, 6, 7] },
    { name: "each word in its own field", extra: { title: "shop", path: "/srv/ledger" }, query: "sho led", title: [0, 1, 2], path: [5, 6, 7] },
    { name: "a word found only in the description marks nothing", extra: { title: "x", description: "ledger" }, query: "led", title: [], path: [] },
    { name: "case-folded letters keep their places", extra: { title: "İstanbul App" }, query: "app", title: [9, 10, 11], path: [] },
  ])("$name", ({ extra, query, title, path }) => {
    expect(matchPositions(project("id", extra), query)).toEqual({ title, path });
  });
});

describe("text preparation", () => {
  it.each([
    ["ABC", "abc"],
    ["İstanbul", "İstanbul"],
    ["ÉCOLE 项目", "école 项目"],
  ])("lowerKeepingLength(%j) is %j", (text, lowered) => {
    expect(lowerKeepingLength(text)).toBe(lowered);
    expect(lowerKeepingLength(text)).toHaveLength(text.length);
  });

  it.each([
    { text: "fooBar/baz-qux2", starts: [0, 3, 7, 11, 14] },
    { text: "项目 a", starts: [0, 1, 3] },
    { text: "--x", starts: [2] },
  ])("word starts of $text", ({ text, starts }) => {
    const bonuses = positionBonuses(text);
    expect([...bonuses.keys()].filter((index) => bonuses[index]! > 0)).toEqual(starts);
  });

  it.each([
    ["", []],
    ["   ", []],
    [" Web  API ", ["web", "api"]],
  ])("queryWords(%j)", (query, words) => {
    expect(queryWords(query)).toEqual(words);
  });
});
