import { render, waitFor } from "@testing-library/react";
import { expect } from "vitest";
import { AppProvider } from "@/config/AppProvider";
import type { AppConfig } from "@/config/types";
import { AppShell } from "@/layout/AppShell";
import { installFakeDesktop } from "./bridge";

/** The whole window on a fake desktop holding `stored`, once its first load has been answered. */
export async function renderAppShell(stored: AppConfig) {
  const desktop = installFakeDesktop(stored);
  render(
    <AppProvider>
      <AppShell />
    </AppProvider>,
  );
  await waitFor(() => expect(desktop.calls("load_config")).toHaveLength(1));
  return desktop;
}
