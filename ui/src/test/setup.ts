import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { resetActivity } from "@/launching/activityStore";
import { resetAgentCommands } from "@/launching/agentCommandStore";
import { resetRuns } from "@/launching/runStore";

// waitFor and findBy give up after a second by default: on a loaded 2-core machine a render
// that follows a few answers of the fake desktop can take longer than that.
configure({ asyncUtilTimeout: 5000 });

// Radix drop-downs and selects scroll their chosen entry into view and capture the pointer,
// which jsdom does not do.
Element.prototype.scrollIntoView ??= () => {};
Element.prototype.hasPointerCapture ??= () => false;
Element.prototype.releasePointerCapture ??= () => {};
// The run panel's terminal asks which pixel ratio and colour scheme the screen has.
window.matchMedia ??= (query: string) =>
  ({
    matches: false,
    media: query,
    onchange: null,
    addListener: () => {},
    removeListener: () => {},
    addEventListener: () => {},
    removeEventListener: () => {},
    dispatchEvent: () => false,
  }) as MediaQueryList;

afterEach(() => {
  cleanup();
  // The window's runs live in one store for the page; each test starts with none.
  resetRuns();
  resetActivity();
  resetAgentCommands();
  window.localStorage.clear();
  delete (window as { __ORVIK__?: unknown }).__ORVIK__;
  document.documentElement.className = "";
  document.documentElement.removeAttribute("style");
});
