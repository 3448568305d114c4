import { act, fireEvent, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { rowsInView, useWindowedList, type RowLayout, type RowRange } from "./useWindowedList";

// Six rows of differing heights, 6 px of padding above the first and below the last.
const UNEVEN: RowLayout = { tops: [6, 36, 88, 140, 170, 222, 228] };

describe("rows in view", () => {
  it.each([
    { name: "a screenful and the overscan on either side", layout: { count: 100, stride: 50 }, top: 1000, height: 200, overscan: 100, rows: { start: 18, end: 27 } },
    { name: "nothing above the first row", layout: { count: 100, stride: 50 }, top: 0, height: 200, overscan: 100, rows: { start: 0, end: 7 } },
    { name: "rows below a header that is still in view", layout: { count: 100, stride: 50 }, top: -120, height: 200, overscan: 0, rows: { start: 0, end: 2 } },
    { name: "a list shorter than the view", layout: { count: 3, stride: 50 }, top: 0, height: 1000, overscan: 100, rows: { start: 0, end: 3 } },
    { name: "no rows", layout: { count: 0, stride: 50 }, top: 400, height: 200, overscan: 100, rows: { start: 0, end: 0 } },
    // 10 rows of 50 with 10 px gaps end at 490: the view can start at 290 at most.
    { name: "a view past the end, as the end", layout: { count: 10, stride: 50, gap: 10 }, top: 5000, height: 200, overscan: 0, rows: { start: 5, end: 10 } },
    { name: "rows of differing heights", layout: UNEVEN, top: 90, height: 50, overscan: 0, rows: { start: 2, end: 4 } },
    { name: "rows of differing heights with overscan", layout: UNEVEN, top: 90, height: 50, overscan: 40, rows: { start: 1, end: 5 } },
    { name: "rows of differing heights, past the end", layout: UNEVEN, top: 900, height: 100, overscan: 0, rows: { start: 2, end: 6 } },
  ])("$name", ({ layout, top, height, overscan, rows }) => {
    expect(rowsInView(layout, { top, height }, overscan)).toEqual(rows);
  });
});

/** A scrolling element 200 px high, which jsdom would otherwise give no height. */
function scroller(scrollTop = 0) {
  const element = document.createElement("div");
  Object.defineProperty(element, "clientHeight", { configurable: true, value: 200 });
  element.scrollTop = scrollTop;
  return element;
}

function windowed(element: HTMLElement, layout: RowLayout, options: { initialScrollTop?: number } = {}) {
  const scrollRef = { current: element };
  const renders: Array<RowRange & { count: number }> = [];
  const view = renderHook(
    ({ layout: current }: { layout: RowLayout }) => {
      const list = useWindowedList({ scrollRef, layout: current, overscan: 0, ...options });
      renders.push({ start: list.start, end: list.end, count: "tops" in current ? current.tops.length - 1 : current.count });
      return list;
    },
    { initialProps: { layout } },
  );
  return { ...view, renders };
}

describe("a windowed list", () => {
  it("chooses its rows again when the element scrolls", () => {
    const element = scroller();
    const { result } = windowed(element, { count: 100, stride: 50 });
    expect([result.current.start, result.current.end]).toEqual([0, 5]);
    element.scrollTop = 1000;
    fireEvent.scroll(element);
    expect([result.current.start, result.current.end]).toEqual([20, 25]);
    expect(result.current.totalHeight).toBe(5000);
  });

  it("never renders rows that have left, not even in the render right after they left", () => {
    const element = scroller(1000);
    const { rerender, result, renders } = windowed(element, { count: 100, stride: 50 });
    expect(result.current.start).toBe(20);
    rerender({ layout: { count: 10, stride: 50 } });
    expect(renders.every((render) => render.end <= render.count)).toBe(true);
    expect([result.current.start, result.current.end]).toEqual([6, 10]);
  });

  it("opens where it is told, from the first render on", () => {
    const element = scroller();
    const { result, renders } = windowed(element, { count: 100, stride: 50 }, { initialScrollTop: 2000 });
    expect(renders[0]).toMatchObject({ start: 40 });
    expect(element.scrollTop).toBe(2000);
    expect(result.current.start).toBe(40);
  });

  it("goes back to its first row", () => {
    const element = scroller(1000);
    const { result } = windowed(element, { count: 100, stride: 50 });
    act(() => result.current.scrollToStart());
    expect(element.scrollTop).toBe(0);
    expect(result.current.start).toBe(0);
  });

  // From 1000, the view shows 1000…1200: of rows 50 px high, rows 20 to 23.
  it.each([
    { name: "a row above, to the top", layout: { count: 100, stride: 50 }, from: 1000, first: 10, last: 10, scrollTop: 500 },
    { name: "a row below, to the bottom", layout: { count: 100, stride: 50 }, from: 1000, first: 30, last: 30, scrollTop: 1350 },
    { name: "a row in view, nowhere", layout: { count: 100, stride: 50 }, from: 1000, first: 21, last: 21, scrollTop: 1000 },
    { name: "two rows below, both", layout: { count: 100, stride: 50 }, from: 1000, first: 29, last: 30, scrollTop: 1350 },
    { name: "the last row, to where the rows end", layout: { count: 100, stride: 50, gap: 10 }, from: 1000, first: 99, last: 99, scrollTop: 4790 },
    { name: "the first row, with the padding above it", layout: UNEVEN, from: 20, first: 0, last: 0, scrollTop: 0 },
    { name: "two rows of differing heights", layout: UNEVEN, from: 0, first: 3, last: 4, scrollTop: 22 },
    { name: "a row that is not there, nowhere", layout: { count: 100, stride: 50 }, from: 1000, first: 100, last: 100, scrollTop: 1000 },
  ])("reveals $name", ({ layout, from, first, last, scrollTop }) => {
    const element = scroller(from);
    const { result } = windowed(element, layout);
    act(() => result.current.reveal(first, last));
    expect(element.scrollTop).toBe(scrollTop);
    const count = "tops" in layout ? layout.tops.length - 1 : layout.count;
    if (last < count) {
      expect(result.current.start).toBeLessThanOrEqual(first);
      expect(result.current.end).toBeGreaterThan(last);
    }
  });
});
