import { useEffect, useState } from "react";
import { createPortal } from "react-dom";

// One tooltip for the whole window. An element asks for one with a `data-tooltip` attribute;
// the layer shows it after a short hover, or at once when the element is focused from the
// keyboard. A board of many cards then carries no tooltip machinery per button.

const DELAY_MS = 300;
const GAP = 6;

interface Shown {
  text: string;
  rect: DOMRect;
}

function tooltipTarget(node: EventTarget | null): HTMLElement | null {
  return node instanceof Element ? (node.closest("[data-tooltip]") as HTMLElement | null) : null;
}

export function TooltipLayer() {
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let current: HTMLElement | null = null;
    const show = (element: HTMLElement) => {
      const text = element.getAttribute("data-tooltip");
      if (text && element.isConnected) setShown({ text, rect: element.getBoundingClientRect() });
    };
    const hide = () => {
      clearTimeout(timer);
      current = null;
      setShown(null);
    };
    const onPointerOver = (event: PointerEvent) => {
      const target = tooltipTarget(event.target);
      if (target === current) return;
      hide();
      current = target;
      if (target) timer = setTimeout(() => show(target), DELAY_MS);
    };
    const onFocusIn = (event: FocusEvent) => {
      const target = tooltipTarget(event.target);
      if (target && target === event.target && target.matches(":focus-visible")) {
        hide();
        current = target;
        show(target);
      }
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") hide();
    };
    // One signal takes every listener away again.
    const listening = new AbortController();
    const { signal } = listening;
    document.addEventListener("pointerover", onPointerOver, { signal });
    document.addEventListener("focusin", onFocusIn, { signal });
    document.addEventListener("focusout", hide, { signal });
    document.addEventListener("pointerdown", hide, { capture: true, signal });
    document.addEventListener("keydown", onKeyDown, { capture: true, signal });
    document.addEventListener("scroll", hide, { capture: true, signal });
    window.addEventListener("blur", hide, { signal });
    return () => {
      clearTimeout(timer);
      listening.abort();
    };
  }, []);

  if (!shown) return null;
  const { rect, text } = shown;
  // Above the element when there is room, else below; kept inside the window sideways.
  const above = rect.top > 40;
  const centre = Math.min(Math.max(rect.left + rect.width / 2, 80), window.innerWidth - 80);
  return createPortal(
    <div
      role="tooltip"
      className="pointer-events-none fixed z-[60] max-w-[16rem] rounded-md bg-primary px-2.5 py-1 text-xs whitespace-nowrap text-primary-foreground shadow-md"
      style={{
        left: centre,
        top: above ? rect.top - GAP : rect.bottom + GAP,
        transform: above ? "translate(-50%, -100%)" : "translate(-50%, 0)",
      }}
    >
      {text}
    </div>,
    document.body,
  );
}
