// Which drop target a dragged element is over: among the targets whose rectangle holds the
// pointer, the one whose corners are nearest to it on average; if the pointer is inside none,
// the one whose centre is nearest the centre of the dragged element.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface Candidate {
  id: string;
  box: Box;
}

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
const centre = (box: Box): Point => ({ x: box.left + box.width / 2, y: box.top + box.height / 2 });

function contains(box: Box, point: Point): boolean {
  return point.x >= box.left && point.x <= box.left + box.width && point.y >= box.top && point.y <= box.top + box.height;
}

function meanCornerDistance(box: Box, point: Point): number {
  const right = box.left + box.width;
  const bottom = box.top + box.height;
  const corners = [
    { x: box.left, y: box.top },
    { x: right, y: box.top },
    { x: box.left, y: bottom },
    { x: right, y: bottom },
  ];
  return corners.reduce((sum, corner) => sum + distance(corner, point), 0) / 4;
}

/** Candidates ranked nearest first; empty when there are none. */
export function rankTargets(pointer: Point | null, dragged: Box, candidates: readonly Candidate[]): Candidate[] {
  if (pointer) {
    const inside = candidates
      .filter((candidate) => contains(candidate.box, pointer))
      .map((candidate) => ({ candidate, score: meanCornerDistance(candidate.box, pointer) }));
    if (inside.length > 0) return inside.sort((a, b) => a.score - b.score).map(({ candidate }) => candidate);
  }
  const middle = centre(dragged);
  return candidates
    .map((candidate) => ({ candidate, score: distance(centre(candidate.box), middle) }))
    .sort((a, b) => a.score - b.score)
    .map(({ candidate }) => candidate);
}
