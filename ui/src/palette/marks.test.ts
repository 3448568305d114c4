import { describe, expect, it } from "vitest";
import { markedPieces, marksInShownPath } from "./marks";

describe("markedPieces", () => {
  it.each([
    { text: "my-app", marks: [], pieces: [["my-app", false]] },
    { text: "my-app", marks: [3, 4, 5], pieces: [["my-", false], ["app", true]] },
    { text: "project board", marks: [0, 8], pieces: [["p", true], ["roject ", false], ["b", true], ["oard", false]] },
    { text: "abc", marks: [0, 1, 2], pieces: [["abc", true]] },
    { text: "abc", marks: [1, 7], pieces: [["a", false], ["b", true], ["c", false]] },
  ])("$text with $marks", ({ text, marks, pieces }) => {
    const cut = markedPieces(text, marks);
    expect(cut.map((piece) => [piece.text, piece.marked])).toEqual(pieces);
    expect(cut.map((piece) => piece.text).join("")).toBe(text);
  });
});

describe("marksInShownPath", () => {
  it.each([
    { name: "an unchanged path keeps its marks", path: "/srv/app", shown: "/srv/app", marks: [5, 6], moved: [5, 6] },
    { name: "marks after the home folder move with it", path: "/home/ann/dev/app", shown: "~/dev/app", marks: [14, 15, 16], moved: [6, 7, 8] },
    { name: "marks inside the home folder light up the tilde", path: "/home/ann/dev", shown: "~/dev", marks: [1, 6, 11], moved: [0, 3] },
    { name: "the home folder itself", path: "/home/ann", shown: "~", marks: [6, 7], moved: [0] },
  ])("$name", ({ path, shown, marks, moved }) => {
    expect(marksInShownPath(path, shown, marks)).toEqual(moved);
  });
});
