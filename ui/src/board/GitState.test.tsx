import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { config, project } from "@/test/builders";
import { renderWindow } from "@/test/renderApp";
import { GIT_AFTER_LAUNCH_MS, GIT_REFRESH_MS } from "./useGitState";

type Entry = { path: string; branch: string; detached?: boolean; changes: string; upstream?: string | null; ahead?: number | null; behind?: number | null };
function answer(entries: Entry[]) {
  return entries.map(({ detached = false, upstream = null, ahead = null, behind = null, ...rest }) => ({ ...rest, detached, upstream, ahead, behind }));
}

const badge = (title: string) => within(screen.getByRole("article", { name: title })).queryByRole("img", { name: /分支|分离/ });
const askedPaths = (calls: Array<Record<string, unknown> | undefined>) => calls.map((args) => [...(args!.paths as string[])].sort());

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Git state on the board", () => {
  it("shows the branch, a dot for changes and the distance to the upstream on cards and rows", async () => {
    await renderWindow(config({ projects: [project("api"), project("docs"), project("plain"), project("huge")] }), {
      setup: (fake) =>
        fake.answer("git_status", () =>
          answer([
            { path: "/p/api", branch: "feature/login-with-a-very-long-branch-name", changes: "changed", upstream: "origin/main", ahead: 2, behind: 1 },
            { path: "/p/docs", branch: "a1b2c3d", detached: true, changes: "clean" },
            { path: "/p/huge", branch: "main", changes: "unknown" },
          ]),
        ),
    });
    await waitFor(() => expect(badge("api")).not.toBeNull());

    const api = badge("api")!;
    expect(api).toHaveAttribute("data-git-branch", "feature/login-with-a-very-long-branch-name");
    expect(api).toHaveAttribute("data-git-changes", "changed");
    expect(api.querySelector("[data-git-dot]")).not.toBeNull();
    expect(api).toHaveTextContent("↑2↓1");
    expect(api).toHaveAttribute(
      "data-tooltip",
      "分支 feature/login-with-a-very-long-branch-name · 有未提交的更改 · 领先 origin/main 2 个提交 · 落后 origin/main 1 个提交",
    );

    const docs = badge("docs")!;
    expect(docs).toHaveAttribute("data-tooltip", "分离的 HEAD，位于 a1b2c3d");
    expect(docs.querySelector("[data-git-dot]")).toBeNull();
    expect(docs).not.toHaveTextContent(/[↑↓]/);
    expect(badge("huge")!.querySelector("[data-git-dot]")).toHaveAttribute("data-git-dot", "unknown");
    expect(badge("plain")).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "列表视图" }));
    const row = screen.getByRole("row", { name: "api" });
    expect(within(row).getByRole("img", { name: /^分支 feature/ })).toHaveTextContent("↑2↓1");
    expect(within(screen.getByRole("row", { name: "plain" })).queryByRole("img", { name: /分支/ })).toBeNull();
  });

  it("asks in one request about the folders on screen only", async () => {
    const projects = Array.from({ length: 80 }, (_, index) => project(`p${index}`));
    const desktop = await renderWindow(config({ projects }), {
      setup: (fake) => fake.answer("git_status", () => answer([{ path: "/p/p0", branch: "main", changes: "clean" }])),
    });
    await waitFor(() => expect(desktop.calls("git_status")).toHaveLength(1));
    const shown = screen.getAllByRole("article").map((card) => `/p/${card.getAttribute("aria-label")}`);
    expect(shown.length).toBeLessThan(80);
    expect(askedPaths(desktop.calls("git_status"))[0]).toEqual([...shown].sort());
    await waitFor(() => expect(badge("p0")).not.toBeNull());
  });

  it("asks again when the window regains the focus, every 30 seconds while it has it, and after a launch", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let focused = true;
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    const start = { id: "s", name: "Start", command: "./start.sh" };
    const desktop = await renderWindow(config({ projects: [project("a", { presets: [start], defaultPresetId: "s" })] }), {
      setup: (fake) => fake.answer("git_status", () => answer([{ path: "/p/a", branch: "main", changes: "clean" }])),
    });
    await waitFor(() => expect(desktop.calls("git_status")).toHaveLength(1));

    await act(() => vi.advanceTimersByTimeAsync(GIT_REFRESH_MS));
    expect(desktop.calls("git_status")).toHaveLength(2);

    // In the background nothing is asked; coming back asks at once.
    focused = false;
    act(() => {
      window.dispatchEvent(new Event("blur"));
    });
    await act(() => vi.advanceTimersByTimeAsync(GIT_REFRESH_MS * 3));
    expect(desktop.calls("git_status")).toHaveLength(2);
    focused = true;
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(desktop.calls("git_status")).toHaveLength(3);

    // A launch: asked again a moment later, when the launched command has started writing.
    await userEvent.click(screen.getByRole("button", { name: /Start/ }));
    await waitFor(() => expect(desktop.calls("run_in_terminal")).toHaveLength(1));
    expect(desktop.calls("git_status")).toHaveLength(3);
    await act(() => vi.advanceTimersByTimeAsync(GIT_AFTER_LAUNCH_MS));
    expect(desktop.calls("git_status")).toHaveLength(4);
    expect(askedPaths(desktop.calls("git_status"))).toEqual([["/p/a"], ["/p/a"], ["/p/a"], ["/p/a"]]);
  });

  it("keeps the newest answer when an older one arrives late, and keeps the state when a request fails", async () => {
    const replies: Array<(value: unknown) => void> = [];
    const desktop = await renderWindow(config({ projects: [project("a")] }), {
      setup: (fake) => fake.answer("git_status", () => new Promise((resolve) => replies.push(resolve))),
    });
    await waitFor(() => expect(replies).toHaveLength(1));
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await waitFor(() => expect(replies).toHaveLength(2));
    await act(async () => replies[1]!(answer([{ path: "/p/a", branch: "new", changes: "changed" }])));
    await act(async () => replies[0]!(answer([{ path: "/p/a", branch: "old", changes: "clean" }])));
    expect(badge("a")).toHaveAttribute("data-git-branch", "new");

    desktop.fail("git_status", "busy");
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await waitFor(() => expect(desktop.calls("git_status")).toHaveLength(3));
    expect(badge("a")).toHaveAttribute("data-git-branch", "new");
  });
});
