import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Radix drop-downs and selects scroll their chosen entry into view and capture the pointer,
// which jsdom does not do.
Element.prototype.scrollIntoView ??= () => {};
Element.prototype.hasPointerCapture ??= () => false;
Element.prototype.releasePointerCapture ??= () => {};

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete (window as { __ORVIK__?: unknown }).__ORVIK__;
  document.documentElement.className = "";
  document.documentElement.removeAttribute("style");
});
