import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TooltipLayer } from "./tooltip-layer";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function hoverAndWait(element: Element) {
  fireEvent.pointerOver(element);
  act(() => {
    vi.advanceTimersByTime(300);
  });
}

describe("the window's tooltip", () => {
  it("shows an element's text once the pointer has rested on it", () => {
    render(
      <>
        <button data-tooltip="Settings">S</button>
        <TooltipLayer />
      </>,
    );
    fireEvent.pointerOver(screen.getByText("S"));
    act(() => {
      vi.advanceTimersByTime(299);
    });
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.getByRole("tooltip")).toHaveTextContent("Settings");
  });

  it.each([
    { name: "Escape", leave: (element: Element) => fireEvent.keyDown(element, { key: "Escape" }) },
    { name: "a press", leave: (element: Element) => fireEvent.pointerDown(element) },
    { name: "scrolling", leave: () => fireEvent.scroll(document) },
    { name: "the window losing the focus", leave: () => fireEvent.blur(window) },
  ])("hides on $name", ({ leave }) => {
    render(
      <>
        <button data-tooltip="Settings">S</button>
        <TooltipLayer />
      </>,
    );
    hoverAndWait(screen.getByText("S"));
    expect(screen.getByRole("tooltip")).toBeInTheDocument();
    act(() => leave(screen.getByText("S")));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("stops following the pointer once it is gone", () => {
    const added = vi.spyOn(document, "addEventListener");
    const view = render(<TooltipLayer />);
    const signals = added.mock.calls.flatMap(([, , options]) => (typeof options === "object" && options.signal ? [options.signal] : []));
    expect(signals.length).toBeGreaterThan(0);
    view.unmount();
    expect(signals.every((signal) => signal.aborted)).toBe(true);
  });
});
