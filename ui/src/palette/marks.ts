// Turning matched positions into what a row shows.

/** A piece of a text, marked when the query matched its letters. */
export interface TextPiece {
  text: string;
  marked: boolean;
}

/** `text` cut into unmarked and marked pieces at `marks` (ascending positions). */
export function markedPieces(text: string, marks: readonly number[]): TextPiece[] {
  const pieces: TextPiece[] = [];
  let cursor = 0;
  let i = 0;
  while (i < marks.length) {
    const start = marks[i]!;
    let end = start + 1;
    i += 1;
    while (i < marks.length && marks[i] === end) {
      end += 1;
      i += 1;
    }
    if (start >= text.length) break;
    if (start > cursor) pieces.push({ text: text.slice(cursor, start), marked: false });
    pieces.push({ text: text.slice(start, Math.min(end, text.length)), marked: true });
    cursor = end;
  }
  if (cursor < text.length) pieces.push({ text: text.slice(cursor), marked: false });
  return pieces;
}

/**
 * Positions matched in the stored path, moved onto the path as shown, where the home folder
 * has become "~": matches inside the folded part light up the "~" itself.
 */
export function marksInShownPath(path: string, shown: string, marks: readonly number[]): number[] {
  if (shown === path) return [...marks];
  const folded = path.length - (shown.length - 1);
  const moved: number[] = [];
  let tilde = false;
  for (const mark of marks) {
    if (mark < folded) tilde = true;
    else moved.push(mark - folded + 1);
  }
  return tilde ? [0, ...moved] : moved;
}
