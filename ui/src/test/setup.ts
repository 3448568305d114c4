import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete (window as { __ORVIK__?: unknown }).__ORVIK__;
  document.documentElement.className = "";
  document.documentElement.removeAttribute("style");
});
