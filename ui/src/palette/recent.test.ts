import { describe, expect, it } from "vitest";
import { readRecentLaunches, RECENT_LAUNCHES_KEY, RECENT_LAUNCHES_LIMIT, recordRecentLaunch } from "./recent";

function memoryStorage(initial?: string) {
  const values = new Map<string, string>();
  if (initial !== undefined) values.set(RECENT_LAUNCHES_KEY, initial);
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    stored: () => values.get(RECENT_LAUNCHES_KEY),
  };
}

const ids = (count: number, prefix = "p") => Array.from({ length: count }, (_, i) => `${prefix}${i}`);

describe("readRecentLaunches", () => {
  it.each([
    { name: "nothing stored", stored: undefined, read: [] },
    { name: "text that is not JSON", stored: "[oops", read: [] },
    { name: "JSON that is not a list", stored: '{"a":1}', read: [] },
    { name: "entries that are not ids are dropped", stored: '["a", 3, null, "", "b"]', read: ["a", "b"] },
    { name: "a repeated id counts once, where it was newest", stored: '["a", "b", "a"]', read: ["a", "b"] },
    { name: "a longer list is cut to the limit", stored: JSON.stringify(ids(25)), read: ids(RECENT_LAUNCHES_LIMIT) },
  ])("$name", ({ stored, read }) => {
    expect(readRecentLaunches(memoryStorage(stored))).toEqual(read);
  });

  it("answers no history when the storage refuses to be read", () => {
    const storage = { getItem: () => { throw new Error("SecurityError"); }, setItem: () => {} };
    expect(readRecentLaunches(storage)).toEqual([]);
  });
});

describe("recordRecentLaunch", () => {
  it.each([
    { name: "the first launch", before: undefined, launched: "a", after: ["a"] },
    { name: "a new launch goes in front", before: '["a", "b"]', launched: "c", after: ["c", "a", "b"] },
    { name: "a launch again moves to the front without a second entry", before: '["a", "b", "c"]', launched: "c", after: ["c", "a", "b"] },
    { name: "the oldest falls off at the limit", before: JSON.stringify(ids(20)), launched: "new", after: ["new", ...ids(19)] },
    { name: "an unreadable list starts afresh", before: "not json", launched: "a", after: ["a"] },
  ])("$name", ({ before, launched, after }) => {
    const storage = memoryStorage(before);
    recordRecentLaunch(launched, storage);
    expect(JSON.parse(storage.stored()!)).toEqual(after);
    expect(readRecentLaunches(storage)).toEqual(after);
  });

  it("keeps the history when the storage refuses the write", () => {
    const storage = { getItem: () => '["a"]', setItem: () => { throw new Error("QuotaExceededError"); } };
    expect(() => recordRecentLaunch("b", storage)).not.toThrow();
  });

  it("uses the page's local storage by default", () => {
    recordRecentLaunch("x");
    recordRecentLaunch("y");
    expect(JSON.parse(window.localStorage.getItem(RECENT_LAUNCHES_KEY)!)).toEqual(["y", "x"]);
    expect(readRecentLaunches()).toEqual(["y", "x"]);
  });
});
