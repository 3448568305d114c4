import { describe, expect, it } from "vitest";
import { rankTargets, type Candidate } from "./collision";

const box = (left: number, top: number, width = 100, height = 100) => ({ left, top, width, height });

describe("choosing the drop target", () => {
  const candidates: Candidate[] = [
    { id: "big", box: box(0, 0, 400, 400) },
    { id: "small", box: box(10, 10, 40, 40) },
    { id: "far", box: box(1000, 1000) },
  ];

  it.each([
    // Inside "big" and "small": the small one's corners are nearer on average.
    { name: "inside two targets", pointer: { x: 30, y: 30 }, dragged: box(900, 900), first: "small" },
    { name: "inside one target", pointer: { x: 300, y: 300 }, dragged: box(900, 900), first: "big" },
    // Inside none: the target whose centre is nearest the dragged element's centre.
    { name: "inside none", pointer: { x: 700, y: 700 }, dragged: box(950, 950), first: "far" },
    { name: "no pointer", pointer: null, dragged: box(0, 0, 60, 60), first: "small" },
  ])("$name → $first", ({ pointer, dragged, first }) => {
    expect(rankTargets(pointer, dragged, candidates)[0]?.id).toBe(first);
  });

  it("has nothing to offer without candidates", () => {
    expect(rankTargets({ x: 1, y: 1 }, box(0, 0), [])).toEqual([]);
  });
});
