import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { showRun } from "@/launching/runStore";
import { config, project, run } from "@/test/builders";
import { renderWindow } from "@/test/renderApp";

vi.mock("sonner", async (original) => (await import("@/test/toasts")).withToastSpies(await original()));

beforeEach(() => vi.mocked(toast.error).mockClear());

const start = { id: "start", name: "Start", command: "./start.sh" };
const projects = [project("api", { presets: [start], defaultPresetId: "start" }), project("web", { presets: [start], defaultPresetId: "start" })];

// The window with the core reporting `runs` from the start.
async function windowWithRuns(runs: ReturnType<typeof run>[]) {
  const desktop = await renderWindow(config({ projects }), { setup: (fake) => fake.answer("run_list", () => runs) });
  await waitFor(() => expect(desktop.calls("run_list")).toHaveLength(1));
  return desktop;
}

const changed = (entry: ReturnType<typeof run>, forgotten = false) => ({ run: entry, forgotten });

describe("runs on the board", () => {
  it("marks a running project with a live dot, turns its launch into Stop, and lists it under Running", async () => {
    const desktop = await windowWithRuns([run("run-1", "api"), run("run-2", "web", { startedBy: "agent" })]);
    const card = await screen.findByRole("article", { name: "api" });
    await waitFor(() => expect(card.querySelector('[data-run-dot="live"]')).not.toBeNull());
    // A run an agent started is marked on its card; the user's own is not.
    expect(within(screen.getByRole("article", { name: "web" })).getByRole("img", { name: "由智能体启动" })).toBeInTheDocument();
    expect(within(card).queryByRole("img", { name: "由智能体启动" })).toBeNull();
    act(() => desktop.emit("orvik://run-changed", changed(run("run-2", "web", { startedBy: "agent", state: "exited", exitCode: 0, endedAt: 2_000 }))));
    await waitFor(() => expect(screen.getByRole("article", { name: "web" }).querySelector("[data-run-dot]")).toBeNull());
    expect(within(screen.getByRole("article", { name: "web" })).queryByRole("img", { name: "由智能体启动" })).toBeNull();
    await userEvent.click(within(card).getByRole("button", { name: "停止" }));
    expect(desktop.calls("run_stop")).toEqual([{ runId: "run-1" }]);

    await userEvent.click(screen.getByRole("button", { name: /^运行中/ }));
    expect(screen.getAllByRole("article").map((entry) => entry.getAttribute("aria-label"))).toEqual(["api"]);
    // Once nothing runs, the row and its selection go.
    act(() => desktop.emit("orvik://run-changed", changed(run("run-1", "api", { state: "killed", signal: 15, signalName: "SIGTERM", endedAt: 2_000 }))));
    await waitFor(() => expect(screen.queryByRole("button", { name: /^运行中/ })).toBeNull());
    expect(screen.getAllByRole("article")).toHaveLength(2);
    expect(within(screen.getByRole("article", { name: "api" })).getByRole("button", { name: "Start" })).toBeEnabled();
  });

  it("shows a red dot after a run ended badly until its tab is looked at", async () => {
    const desktop = await windowWithRuns([run("run-1", "web")]);
    act(() => desktop.emit("orvik://run-changed", changed(run("run-1", "web", { state: "exited", exitCode: 2, endedAt: 5_000 }))));
    const card = screen.getByRole("article", { name: "web" });
    await waitFor(() => expect(card.querySelector('[data-run-dot="failed"]')).not.toBeNull());
    act(() => showRun("run-1"));
    await waitFor(() => expect(card.querySelector("[data-run-dot]")).toBeNull());
    expect(within(screen.getByTestId("run-panel")).getByTestId("run-state")).toHaveTextContent("已退出，代码 2 · 运行了 0:04");
  });
});

describe("the run panel", () => {
  it("shows one tab per run and stops, restarts and closes runs", async () => {
    const desktop = await windowWithRuns([run("run-1", "api"), run("run-2", "web", { state: "exited", exitCode: 0, endedAt: 3_000, startedBy: "agent" })]);
    desktop.answer("run_restart", () => run("run-3", "api"));
    act(() => showRun("run-1"));
    const panel = await screen.findByTestId("run-panel");
    const tabs = () => within(panel).getAllByRole("tab").map((tab) => tab.textContent);
    expect(tabs()).toEqual(["apiStart", "webStart"]);
    // A run an agent started carries its mark.
    expect(within(within(panel).getAllByRole("tab")[1]!).getByLabelText("由智能体启动")).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole("button", { name: "停止" }));
    expect(desktop.calls("run_stop")).toEqual([{ runId: "run-1" }]);
    await userEvent.click(within(panel).getByRole("button", { name: "重新运行" }));
    await waitFor(() => expect(within(panel).getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true")).toHaveAttribute("data-run-id", "run-3"));
    // An ended run's tab closes (the core forgets it); a running one has no close button.
    await userEvent.click(within(panel).getAllByRole("tab")[1]!);
    await userEvent.click(within(panel).getAllByRole("button", { name: "关闭" })[0]!);
    expect(desktop.calls("run_forget")).toEqual([{ runId: "run-2" }]);
    act(() => desktop.emit("orvik://run-changed", changed(run("run-2", "web", { state: "exited", exitCode: 0 }), true)));
    await waitFor(() => expect(tabs()).toEqual(["apiStart", "apiStart"]));
  });

  it("does not bring back a run forgotten while the window's first list of runs was on its way", async () => {
    let answer = (_runs: ReturnType<typeof run>[]) => {};
    const desktop = await renderWindow(config({ projects }), {
      setup: (fake) => fake.answer("run_list", () => new Promise((done) => (answer = done))),
    });
    await waitFor(() => expect(desktop.calls("run_list")).toHaveLength(1));
    act(() => desktop.emit("orvik://run-changed", changed(run("run-1", "api", { state: "exited", exitCode: 0 }), true)));
    await act(async () => answer([run("run-1", "api", { state: "exited", exitCode: 0 }), run("run-2", "web")]));
    act(() => showRun("run-2"));
    const panel = await screen.findByTestId("run-panel");
    expect(within(panel).getAllByRole("tab").map((tab) => tab.getAttribute("data-run-id"))).toEqual(["run-2"]);
  });

  it("restarts a run once while its restart waits for the old run to end", async () => {
    const desktop = await windowWithRuns([run("run-1", "api")]);
    let finish = () => {};
    desktop.answer("run_restart", () => new Promise((done) => (finish = () => done(run("run-3", "api")))));
    act(() => showRun("run-1"));
    const panel = await screen.findByTestId("run-panel");
    const restart = () => within(panel).getByRole("button", { name: "重新运行" });
    await userEvent.click(restart());
    await waitFor(() => expect(restart()).toBeDisabled());
    await userEvent.click(restart());
    // The card's menu offers the same restart, and asks nothing more meanwhile either.
    await userEvent.click(within(screen.getByRole("article", { name: "api" })).getByRole("button", { name: "选择启动命令" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "重新运行" }));
    expect(desktop.calls("run_restart")).toEqual([{ runId: "run-1" }]);
    act(() => finish());
    await waitFor(() => expect(within(panel).getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true")).toHaveAttribute("data-run-id", "run-3"));
    expect(restart()).toBeEnabled();
  });

  it("runs a preset in the panel from the card's menu and says when the core refuses", async () => {
    const desktop = await windowWithRuns([]);
    desktop.answer("run_start", () => {
      throw { message: "文件夹不存在: /p/api", code: "folderMissing", detail: "/p/api" };
    });
    await userEvent.click(within(await screen.findByRole("article", { name: "api" })).getByRole("button", { name: "选择启动命令" }));
    const panelGroup = (await screen.findAllByRole("group")).find((group) => group.textContent?.startsWith("在运行面板中运行"))!;
    await userEvent.click(within(panelGroup).getByRole("menuitem", { name: "Start" }));
    await waitFor(() => expect(vi.mocked(toast.error).mock.calls).toEqual([["文件夹不存在"]]));
    expect(desktop.calls("run_start")).toEqual([{ projectId: "api", presetId: "start" }]);
  });

  it("logs a failed read of a run's output, but not one of a run the core has just forgotten", async () => {
    const desktop = await windowWithRuns([run("run-1", "api")]);
    const logged = () => desktop.shell.mock.calls.filter(([service]) => service === "app.logError").map(([, args]) => (args as { message: string }).message);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      desktop.fail("run_read", { message: "Run not found: run-1", code: "runNotFound", detail: "run-1" });
      act(() => showRun("run-1"));
      await screen.findByTestId("run-panel");
      await waitFor(() => expect(desktop.calls("run_read").length).toBeGreaterThan(0));
      await act(async () => {});
      expect(logged()).toEqual([]);

      desktop.fail("run_read", { message: "Input/output error", code: "ioFailed", detail: "" });
      const reads = desktop.calls("run_read").length;
      act(() => desktop.emit("orvik://run-output", { runId: "run-1" }));
      await waitFor(() => expect(desktop.calls("run_read").length).toBeGreaterThan(reads));
      await waitFor(() => expect(logged()).toEqual([expect.stringMatching(/^reading the output of run-1: .*Input\/output error/)]));
    } finally {
      errors.mockRestore();
    }
  });

  it("opens a tab on the newest lines, shows only the newest while a flood lasts, saying so once, and all of it again after", async () => {
    const desktop = await windowWithRuns([run("run-1", "api")]);
    // The backlog: the ring's last lines only. Then a flood the view cannot keep up with, which
    // goes on printing megabytes between two reads, and then calms down.
    const answers = [
      { text: "tail\r\n", from: 500, next: 506, total: 5_000_000, dropped: false },
      // Behind by a few bytes now, but still printing megabytes between two reads.
      { text: "newest\r\n", from: 7_999_000, next: 7_999_990, total: 8_000_000, dropped: false },
      { text: "newer\r\n", from: 7_999_993, next: 8_000_000, total: 8_000_100, dropped: false },
      { text: "calm\r\n", from: 8_000_000, next: 8_000_100, total: 8_000_100, dropped: false },
    ];
    desktop.answer("run_read", () => answers.shift() ?? { text: "", from: 8_000_100, next: 8_000_100, total: 8_000_100, dropped: false });
    act(() => showRun("run-1"));
    const panel = await screen.findByTestId("run-panel");
    await waitFor(() => expect(desktop.calls("run_read")).toHaveLength(4));
    const [backlog, first, second, calm] = desktop.calls("run_read") as { since: number; lastLines?: number }[];
    expect(backlog).toMatchObject({ since: 0, lastLines: 1_000 });
    expect(first).toMatchObject({ since: 506, lastLines: expect.any(Number) });
    expect(second).toMatchObject({ since: 7_999_990, lastLines: expect.any(Number) });
    // Printing a hundred bytes between two reads is no flood: everything from there on.
    expect(calm).toMatchObject({ since: 8_000_000 });
    expect(calm?.lastLines).toBeUndefined();

    const copied = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText: copied }, configurable: true });
    await waitFor(async () => {
      await userEvent.click(within(panel).getByRole("button", { name: "复制输出" }));
      expect(copied.mock.lastCall?.[0]).toContain("calm");
    });
    const shown = (copied.mock.lastCall?.[0] as string).split("\n").filter((line) => line !== "");
    expect(shown).toEqual(["[较早的输出已丢弃]", "tail", "[输出太快，已跳到最新的输出；完整内容见日志]", "newest", "newer", "calm"]);
  });

  it("Ctrl+` shows and hides the panel", async () => {
    await windowWithRuns([run("run-1", "api")]);
    expect(screen.queryByTestId("run-panel")).toBeNull();
    await userEvent.keyboard("{Control>}`{/Control}");
    expect(await screen.findByTestId("run-panel")).toBeInTheDocument();
    await userEvent.keyboard("{Control>}`{/Control}");
    expect(screen.queryByTestId("run-panel")).toBeNull();
  });
});

describe("quitting with runs alive", () => {
  it("asks once, stays on cancel, and stops the runs and quits on the answer", async () => {
    const desktop = await windowWithRuns([run("run-1", "api")]);
    act(() => desktop.emit("orvik://quit-requested", { running: 1 }));
    const question = await screen.findByTestId("quit-question");
    expect(question).toHaveTextContent("1 个运行仍在进行");
    await userEvent.click(within(question).getByRole("button", { name: "取消" }));
    expect(desktop.shell).toHaveBeenCalledWith("app.answerQuit", { stopRuns: false });
    expect(screen.queryByTestId("quit-question")).toBeNull();
    act(() => desktop.emit("orvik://quit-requested", { running: 2 }));
    await userEvent.click(within(await screen.findByTestId("quit-question")).getByRole("button", { name: "停止并退出" }));
    expect(desktop.shell).toHaveBeenCalledWith("app.answerQuit", { stopRuns: true });
  });
});
