// How the window paints the page. Without compositing (no usable graphics processor), an
// endless animation repaints, every frame, the bounding box of everything else that changed
// in it; the page marks itself so that its styles can keep such animations still.

/** Marks the document (data-paint="software") when the desktop program paints it without compositing. */
export function markPaint(): void {
  if ((window as { __ORVIK_PAINT__?: unknown }).__ORVIK_PAINT__ === "software") document.documentElement.dataset.paint = "software";
}
