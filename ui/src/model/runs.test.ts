import { describe, expect, it } from "vitest";
import { run as buildRun } from "@/test/builders";
import { endedBadly, formatDuration, liveRun, liveRunOfPreset, readRun, readRunOutput, readRuns, type Run } from "./runs";

const run = (id: string, extra: Partial<Run> = {}) => buildRun(id, "p", { folder: "/p", ...extra });

describe("runs as the core reports them", () => {
  it("reads a run and passes over what is not one", () => {
    expect(readRun({ ...run("r1"), startedBy: "agent", state: "exited", exitCode: 2 })).toEqual(run("r1", { startedBy: "agent", state: "exited", exitCode: 2 }));
    expect(readRun({ ...run("r1"), state: "strange" })?.state).toBe("failed");
    expect(readRuns([run("a"), null, { id: "" }, { id: "x" }, "run", run("b")]).map((entry) => entry.id)).toEqual(["a", "b"]);
    expect(readRuns("nope")).toEqual([]);
    expect(readRunOutput({ text: "hi", from: 2, next: 4, total: 9, dropped: true })).toEqual({ text: "hi", from: 2, next: 4, total: 9, dropped: true });
    expect(readRunOutput(null)).toEqual({ text: "", from: 0, next: 0, total: 0, dropped: false });
  });

  it.each([
    { name: "still running", change: {}, bad: false },
    { name: "exit 0", change: { state: "exited", exitCode: 0 }, bad: false },
    { name: "exit 1", change: { state: "exited", exitCode: 1 }, bad: true },
    { name: "could not start", change: { state: "failed", error: "文件夹不存在" }, bad: true },
    { name: "stopped (SIGTERM)", change: { state: "killed", signal: 15, signalName: "SIGTERM" }, bad: false },
    { name: "Ctrl+C", change: { state: "killed", signal: 2, signalName: "SIGINT" }, bad: false },
    { name: "a crash", change: { state: "killed", signal: 11, signalName: "SIGSEGV" }, bad: true },
  ] as const)("$name ended badly: $bad", ({ change, bad }) => {
    expect(endedBadly(run("r", change as Partial<Run>))).toBe(bad);
  });

  it("finds the project's run that is going, newest first", () => {
    const runs = [run("old"), run("ended", { state: "exited", exitCode: 0 }), run("new", { presetId: "dev" }), run("other", { projectId: "q" })];
    expect(liveRun(runs, "p")?.id).toBe("new");
    expect(liveRun(runs, "none")).toBeUndefined();
    expect(liveRunOfPreset(runs, "p", "start")?.id).toBe("old");
    expect(liveRunOfPreset(runs, "q", "dev")).toBeUndefined();
  });

  it.each([
    { ms: 0, text: "0:00" },
    { ms: 65_400, text: "1:05" },
    { ms: 7_384_000, text: "2:03:04" },
    { ms: -5, text: "0:00" },
  ])("$ms ms reads $text", ({ ms, text }) => {
    expect(formatDuration(ms)).toBe(text);
  });
});
