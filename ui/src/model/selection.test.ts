import { describe, expect, it } from "vitest";
import { missingFolders } from "./selection";

describe("missing folders", () => {
  it.each([
    { name: "one folder gone", asked: ["/a", "/b"], found: ["/a"], missing: ["/b"] },
    { name: "all there", asked: ["/a"], found: ["/a"], missing: [] },
    { name: "nothing found", asked: ["/a", "/b"], found: [], missing: ["/a", "/b"] },
    { name: "answers about paths never asked are ignored", asked: ["/a"], found: ["/a", "/z"], missing: [] },
  ])("$name", ({ asked, found, missing }) => {
    expect([...missingFolders(asked, found.map((path) => ({ path })))]).toEqual(missing);
  });
});
