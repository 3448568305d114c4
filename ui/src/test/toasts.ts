import { vi } from "vitest";

/**
 * The toast module with its toast functions replaced by spies, for tests that read what the
 * window reported. Mocks are set up before a test file's own imports, so the file imports
 * this inside its mock: `vi.mock("sonner", async (original) =>
 * (await import("@/test/toasts")).withToastSpies(await original()))`.
 */
export function withToastSpies<T extends object>(sonner: T) {
  return { ...sonner, toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } };
}
