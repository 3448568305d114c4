import { render, waitFor } from "@testing-library/react";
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
  return desktop;
}
