import { useCallback, useEffect, useLayoutEffect, useState, type RefObject } from "react";

export interface RowRange {
  /** First row to render. */
  start: number;
  /** One past the last row to render. */
  end: number;
}

export interface VirtualRowsOptions {
  /** The element that scrolls. */
  scrollRef: RefObject<HTMLElement | null>;
  /** The element holding the rows, somewhere inside the scrolling content. */
  contentRef: RefObject<HTMLElement | null>;
  rowCount: number;
  /** Height of a row plus the gap below it, in pixels. */
  stride: number;
  /** Extra height rendered above and below the visible part, so fast scrolling shows no gaps. */
  overscan?: number;
}

/**
 * The rows of a long, evenly spaced list that are on screen (plus a margin). Only those are
 * rendered, so a catalogue of thousands of projects costs what a screenful costs. Without a
 * layout (before the first measurement, or in a test document) the window's height stands in
 * for the visible height.
 */
export function useVirtualRows({ scrollRef, contentRef, rowCount, stride, overscan = 240 }: VirtualRowsOptions): RowRange {
  const compute = useCallback((): RowRange => {
    const scroller = scrollRef.current;
    const content = contentRef.current;
    let scrollTop = 0;
    let offset = 0;
    let height = 0;
    if (scroller) {
      scrollTop = scroller.scrollTop;
      height = scroller.clientHeight;
      if (content) offset = content.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scrollTop;
    }
    if (height <= 0) height = typeof window === "undefined" ? 1000 : window.innerHeight;
    const top = scrollTop - offset - overscan;
    const bottom = scrollTop - offset + height + overscan;
    const start = Math.min(rowCount, Math.max(0, Math.floor(top / stride)));
    const end = Math.min(rowCount, Math.max(start, Math.ceil(bottom / stride)));
    return { start, end };
  }, [scrollRef, contentRef, rowCount, stride, overscan]);

  const [range, setRange] = useState<RowRange>(compute);

  const update = useCallback(() => {
    const next = compute();
    setRange((previous) => (previous.start === next.start && previous.end === next.end ? previous : next));
  }, [compute]);

  // Before paint, so a changed list never shows a frame with the old rows.
  useLayoutEffect(update, [update]);

  useEffect(() => {
    const scroller = scrollRef.current;
    if (!scroller) return;
    scroller.addEventListener("scroll", update, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(update);
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", update);
      observer?.disconnect();
    };
  }, [scrollRef, update]);

  // The stored range trails a shrinking list by one render (it is measured again only after
  // the render), so it is clamped here: rows that have left must never be read.
  if (range.end <= rowCount) return range;
  return { start: Math.min(range.start, rowCount), end: rowCount };
}
