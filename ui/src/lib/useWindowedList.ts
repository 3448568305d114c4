import { useCallback, useEffect, useLayoutEffect, useMemo, useState, type RefObject } from "react";

/**
 * Where the rows of a list stand, in pixels from the top of the element holding them: either
 * rows of one height (row i at i × stride, with `gap` pixels below every row but the last), or
 * rows of differing heights (row i at tops[i], the last entry being where the rows end).
 */
export type RowLayout = { count: number; stride: number; gap?: number } | { tops: readonly number[] };

/** The rows to render: from `start` up to, not including, `end`. */
export interface RowRange {
  start: number;
  end: number;
}

/** What of the rows the scrolling element shows, in the rows' own pixels. */
export interface Viewport {
  /** How far the rows' top edge has scrolled above the element's top edge. */
  top: number;
  height: number;
}

interface Geometry {
  count: number;
  /** Where the rows end: the height of the element holding them. */
  total: number;
  top(row: number): number;
  /** The row that covers `y`, or the nearest one (possibly outside 0…count − 1). */
  rowAt(y: number): number;
}

function evenGeometry(count: number, stride: number, gap: number): Geometry {
  return {
    count,
    total: count > 0 ? count * stride - gap : 0,
    top: (row) => row * stride,
    rowAt: (y) => Math.floor(y / stride),
  };
}

function unevenGeometry(tops: readonly number[]): Geometry {
  const count = Math.max(0, tops.length - 1);
  return {
    count,
    total: tops[count] ?? 0,
    top: (row) => tops[row]!,
    // The first row whose bottom is below `y`.
    rowAt(y) {
      let low = 0;
      let high = count - 1;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (tops[middle + 1]! <= y) low = middle + 1;
        else high = middle;
      }
      return low;
    },
  };
}

/**
 * The rows that `view` shows, with `overscan` pixels more above and below so that fast
 * scrolling shows no gaps. A view past the end (a scroll position set before the rows were
 * laid out, or in a document without layout) counts as the end.
 */
export function rowsInView(layout: RowLayout, view: Viewport, overscan: number): RowRange {
  const geometry = "tops" in layout ? unevenGeometry(layout.tops) : evenGeometry(layout.count, layout.stride, layout.gap ?? 0);
  return rangeOf(geometry, view, overscan);
}

function rangeOf(geometry: Geometry, view: Viewport, overscan: number): RowRange {
  const { count } = geometry;
  if (count === 0) return { start: 0, end: 0 };
  const top = Math.min(view.top, Math.max(0, geometry.total - view.height));
  const start = Math.min(count, Math.max(0, geometry.rowAt(top - overscan)));
  const end = Math.min(count, Math.max(start, geometry.rowAt(top + view.height + overscan) + 1));
  return { start, end };
}

export interface WindowedListOptions {
  /** The element that scrolls. */
  scrollRef: RefObject<HTMLElement | null>;
  /** The element holding the rows, when it does not start at the top of what scrolls. */
  contentRef?: RefObject<HTMLElement | null>;
  layout: RowLayout;
  /** Extra height rendered above and below the visible part, in pixels. */
  overscan: number;
  /** The visible height while the element has none (before layout, or in a test document);
   *  the window's height by default. */
  fallbackHeight?: number;
  /** Where the list opens, in the rows' pixels; applied once, when it is first laid out. */
  initialScrollTop?: number;
}

export interface WindowedList extends RowRange {
  /** The height of the rows together, for the element that holds them. */
  totalHeight: number;
  /** The visible height the rows were chosen for. */
  viewHeight: number;
  /** Scrolls by the least amount that shows rows `first` to `last`; the first row brings the
   *  space above it along, the last row the space below it. */
  reveal(first: number, last?: number): void;
  /** Back to the first row, as when the list is filtered anew. */
  scrollToStart(): void;
}

interface Measured extends RowRange {
  viewHeight: number;
}

interface MeasureSettings {
  geometry: Geometry;
  overscan: number;
  fallbackHeight: number | undefined;
  /** Where the list opens, standing in for the scroll position until there is an element. */
  startAt: number | undefined;
}

function visibleHeight(scroller: HTMLElement | null, fallbackHeight: number | undefined): number {
  if (scroller && scroller.clientHeight > 0) return scroller.clientHeight;
  if (fallbackHeight !== undefined) return fallbackHeight;
  return typeof window === "undefined" ? 1000 : window.innerHeight;
}

/** Where the rows' top edge sits in the scrolling content. */
function contentOffset(scroller: HTMLElement, content: HTMLElement | null): number {
  return content ? content.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop : 0;
}

function measure(scroller: HTMLElement | null, content: HTMLElement | null, settings: MeasureSettings): Measured {
  const { geometry, overscan, fallbackHeight, startAt } = settings;
  const viewHeight = visibleHeight(scroller, fallbackHeight);
  const top = scroller ? scroller.scrollTop - contentOffset(scroller, content) : (startAt ?? 0);
  return { ...rangeOf(geometry, { top, height: viewHeight }, overscan), viewHeight };
}

/**
 * The rows of a long list that are on screen, plus a margin: only those are rendered, so a list
 * of thousands costs what a screenful costs. The rows are chosen again when the element scrolls
 * or changes size and when the rows change, before the change is painted.
 */
export function useWindowedList({ scrollRef, contentRef, layout, overscan, fallbackHeight, initialScrollTop }: WindowedListOptions): WindowedList {
  const tops = "tops" in layout ? layout.tops : undefined;
  const even = "tops" in layout ? undefined : layout;
  const evenCount = even?.count ?? 0;
  const stride = even?.stride ?? 0;
  const gap = even?.gap ?? 0;
  const geometry = useMemo(
    () => (tops ? unevenGeometry(tops) : evenGeometry(evenCount, stride, gap)),
    [tops, evenCount, stride, gap],
  );
  const [startAt] = useState(initialScrollTop);

  const settings = useMemo<MeasureSettings>(
    () => ({ geometry, overscan, fallbackHeight, startAt }),
    [geometry, overscan, fallbackHeight, startAt],
  );

  // Before the first layout the elements are not there yet: the rows are chosen for where the
  // list will open.
  const [measured, setMeasured] = useState<Measured>(() => measure(null, null, settings));

  const update = useCallback(() => {
    const next = measure(scrollRef.current, contentRef?.current ?? null, settings);
    setMeasured((previous) =>
      previous.start === next.start && previous.end === next.end && previous.viewHeight === next.viewHeight ? previous : next,
    );
  }, [scrollRef, contentRef, settings]);

  useLayoutEffect(() => {
    const scroller = scrollRef.current;
    if (scroller && startAt !== undefined) scroller.scrollTop = startAt + contentOffset(scroller, contentRef?.current ?? null);
  }, [scrollRef, contentRef, startAt]);

  // Before paint, so changed rows never show a frame of the old ones.
  useLayoutEffect(() => update(), [update]);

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

  const scrollTo = useCallback(
    (scroller: HTMLElement, next: number) => {
      if (next === scroller.scrollTop) return;
      scroller.scrollTop = next;
      update();
    },
    [update],
  );

  const reveal = useCallback(
    (first: number, last: number = first) => {
      const scroller = scrollRef.current;
      if (!scroller || first < 0 || last >= geometry.count || first > last) return;
      const offset = contentOffset(scroller, contentRef?.current ?? null);
      const top = offset + (first === 0 ? 0 : geometry.top(first));
      const bottom = offset + (last === geometry.count - 1 ? geometry.total : geometry.top(last + 1));
      const height = visibleHeight(scroller, fallbackHeight);
      let next = scroller.scrollTop;
      if (top < next) next = top;
      else if (bottom > next + height) next = bottom - height;
      scrollTo(scroller, next);
    },
    [scrollRef, contentRef, geometry, fallbackHeight, scrollTo],
  );

  const scrollToStart = useCallback(() => {
    const scroller = scrollRef.current;
    if (scroller) scrollTo(scroller, 0);
  }, [scrollRef, scrollTo]);

  // The stored rows trail a list that just shrank by one render (they are chosen again only
  // after it), so they are cut to the rows there are: rows that have left must never be read.
  const start = Math.min(measured.start, geometry.count);
  const end = Math.min(measured.end, geometry.count);
  return { start, end, viewHeight: measured.viewHeight, totalHeight: geometry.total, reveal, scrollToStart };
}
