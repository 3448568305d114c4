import { act, render, waitFor } from "@testing-library/react";
import { expect } from "vitest";
import { AppProvider } from "@/app/AppProvider";
import { Window } from "@/app/Window";
import type { AppConfig } from "@/model/types";
import { installFakeDesktop, type FakeDesktop } from "./bridge";

/** The whole window on a fake desktop holding `stored`, once its first load has been answered. */
export async function renderWindow(
  stored: AppConfig,
  { homeDir = null, setup }: { homeDir?: string | null; setup?: (desktop: FakeDesktop) => void } = {},
) {
  const desktop = installFakeDesktop(stored);
  desktop.shell.mockImplementation(async (service: string) => (service === "app.homeDir" ? homeDir : null));
  setup?.(desktop);
  render(
    <AppProvider>
      <Window />
    </AppProvider>,
  );
  await waitFor(() => expect(desktop.calls("load_config")).toHaveLength(1));
  // …and until its answer has been applied: an event or a drop right after would otherwise
  // meet the empty default instead of the stored catalogue. Only promise turns are waited
  // for, so tests on fake timers work alike, and a slow or failing answer is not waited out.
  const { calls, results } = desktop.invoke.mock;
  const answer = results[calls.findIndex(([command]) => command === "load_config")]?.value;
  await act(async () => {
    await Promise.resolve(answer).catch(() => {});
    for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
  });
  return desktop;
}
