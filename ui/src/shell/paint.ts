// How the window paints the page. Without compositing (no usable graphics processor), an
// endless animation repaints, every frame, the bounding box of everything else that changed
// in it; the page marks itself so that its styles can keep such animations still.

/** Whether the desktop program paints this page without compositing. */
export function paintsInSoftware(scope: { __ORVIK_PAINT__?: unknown } = window as { __ORVIK_PAINT__?: unknown }): boolean {
  return scope.__ORVIK_PAINT__ === "software";
}

/** Marks the document (data-paint="software") when it is painted without compositing. */
export function markPaint(root: HTMLElement = document.documentElement, software: boolean = paintsInSoftware()): void {
  if (software) root.dataset.paint = "software";
  else delete root.dataset.paint;
}
