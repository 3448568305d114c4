import { beforeEach, describe, expect, it } from "vitest";
import { run as buildRun } from "@/test/builders";
import type { Run } from "@/model/runs";
import { applyRun, resetRuns, runsSnapshot, setPanelOpen, showRun } from "./runStore";

// Every run here is of project "p".
const run = (id: string, extra: Partial<Run> = {}) => buildRun(id, "p", { startedAt: 0, ...extra });

beforeEach(resetRuns);

describe("the window's runs", () => {
  it("keeps a failure unseen until its tab is shown with the panel open", () => {
    applyRun(run("a"));
    applyRun(run("b"));
    applyRun(run("a", { state: "exited", exitCode: 1 }));
    applyRun(run("b", { state: "killed", signal: 15, signalName: "SIGTERM" }));
    expect([...runsSnapshot().unseen]).toEqual(["a"]);
    // Selected while the panel is closed: not looked at yet.
    showRun("b");
    setPanelOpen(false);
    expect([...runsSnapshot().unseen]).toEqual(["a"]);
    showRun("a");
    expect(runsSnapshot().unseen.size).toBe(0);
    // The same ended run reported again does not count twice.
    applyRun(run("a", { state: "exited", exitCode: 1 }));
    expect(runsSnapshot().unseen.size).toBe(0);
  });

  it("keeps the newest news of a run whichever arrives last", () => {
    // The end, told by the core's run thread, overtakes the answer to the start.
    applyRun(run("a", { state: "exited", exitCode: 0, revision: 2 }));
    applyRun(run("a", { revision: 1 }));
    expect(runsSnapshot().runs.map((entry) => entry.state)).toEqual(["exited"]);
    // "Stopping" told after the end it caused changes nothing either.
    applyRun(run("b", { revision: 1 }));
    applyRun(run("b", { state: "killed", signal: 15, signalName: "SIGTERM", revision: 3 }));
    applyRun(run("b", { stopping: true, revision: 2 }));
    expect(runsSnapshot().runs.map((entry) => [entry.state, entry.stopping])).toEqual([
      ["exited", false],
      ["killed", false],
    ]);
  });

  it("a run that could not start at all is unseen when it first shows", () => {
    applyRun(run("f", { state: "failed", error: "文件夹不存在" }));
    expect([...runsSnapshot().unseen]).toEqual(["f"]);
  });

  it("moves to a neighbouring tab when the shown one is forgotten", () => {
    for (const id of ["a", "b", "c"]) applyRun(run(id, { state: "exited", exitCode: 0 }));
    showRun("b");
    applyRun(run("b", { state: "exited", exitCode: 0 }), true);
    expect(runsSnapshot().runs.map((entry) => entry.id)).toEqual(["a", "c"]);
    expect(runsSnapshot().activeRunId).toBe("c");
    applyRun(run("c", { state: "exited", exitCode: 0 }), true);
    expect(runsSnapshot().activeRunId).toBe("a");
  });

  it("does not count a run that ends after it was asked to stop as a failure", () => {
    // A server that exits with 143 (or 1) on SIGTERM did what was asked.
    applyRun(run("a", { revision: 1 }));
    applyRun(run("a", { stopping: true, revision: 2 }));
    applyRun(run("a", { state: "exited", exitCode: 143, revision: 3 }));
    expect(runsSnapshot().unseen.size).toBe(0);
  });

  it("keeps the tab on screen when runs are added to an open panel that had none", () => {
    setPanelOpen(true);
    applyRun(run("a"));
    expect(runsSnapshot().activeRunId).toBe("a");
    // An agent starts another: the user's tab (and their typing) stays on "a".
    applyRun(run("b"));
    expect(runsSnapshot().activeRunId).toBe("a");
  });

  it("opens the panel on the newest run when none was chosen", () => {
    applyRun(run("a"));
    applyRun(run("b"));
    setPanelOpen(true);
    expect(runsSnapshot()).toMatchObject({ panelOpen: true, activeRunId: "b" });
  });
});
