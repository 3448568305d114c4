// What one agent write costs the window's main thread: the real window with
// 10,000 projects, an agent calling update_project on its server, and the
// page reloading the configuration after each write. Not part of `make test`.
//
//   node bench/window_write_bench.mjs [projects] [writes]   (ORVIK_BINARY picks the program)
//
// The main thread's CPU time is read from the kernel's scheduler statistics
// for the program's first thread (/proc/PID/task/PID/schedstat, nanoseconds).
// Nothing polls the page while writes are measured (WebDriver calls would run
// on that thread too): each write is followed by a fixed pause long enough for
// the reload, and the idle cost of the same time is measured first and
// subtracted.

import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";

import { Client } from "../e2e/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js";
import { StreamableHTTPClientTransport } from "../e2e/node_modules/@modelcontextprotocol/sdk/dist/esm/client/streamableHttp.js";

import { startWindow, stopWindow } from "../e2e/harness.mjs";
import { waitFor } from "../e2e/processes.mjs";
import { benchCatalogue } from "./catalogue.mjs";

const PROJECTS = Number(process.argv[2] ?? 10000);
const WRITES = Number(process.argv[3] ?? 20);
const PAUSE_MS = 2000;

const mainThreadNs = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ")[0]);
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const titles = (driver) =>
  driver.executeScript(() => [...document.querySelectorAll("article")].map((article) => article.getAttribute("aria-label")));

const app = await startWindow({ config: benchCatalogue(PROJECTS) });
try {
  const { driver, pid } = app;
  await waitFor(async () => (await titles(driver)).length > 0, 60000, "the board");
  const agent = new Client({ name: "window-write-bench", version: "1.0.0" });
  await agent.connect(new StreamableHTTPClientTransport(new URL("http://127.0.0.1:52501/mcp")));
  await pause(3000);

  // Idle: the same span of time with nothing happening.
  let before = mainThreadNs(pid);
  await pause(PAUSE_MS * WRITES);
  const idle = mainThreadNs(pid) - before;

  const target = "p-0"; // in the first screenful of "all projects"
  // ORVIK_PERF=FILE records the main thread's profile of the writes with perf.
  const perf = process.env.ORVIK_PERF
    ? spawn("perf", ["record", "--call-graph", process.env.ORVIK_PERF_GRAPH ?? "fp", "-t", String(pid), "-o", process.env.ORVIK_PERF], { stdio: "ignore" })
    : undefined;
  if (perf) await pause(1000);
  before = mainThreadNs(pid);
  for (let i = 0; i < WRITES; ++i) {
    const answer = await agent.callTool({ name: "update_project", arguments: { projectId: target, title: `written-${i}` } });
    if (answer.isError) throw new Error(JSON.stringify(answer));
    await pause(PAUSE_MS);
  }
  const busy = mainThreadNs(pid) - before;
  if (perf) {
    perf.kill("SIGINT");
    await new Promise((done) => perf.once("exit", done));
  }
  await waitFor(async () => (await titles(driver)).includes(`written-${WRITES - 1}`), 20000, "the last write shown");
  await agent.close();

  const perWrite = (busy - idle) / WRITES / 1e6;
  console.log(
    `${PROJECTS} projects, ${WRITES} agent writes: main thread ${(busy / 1e6).toFixed(0)} ms busy vs ${(idle / 1e6).toFixed(0)} ms idle ` +
      `over the same time → ${perWrite.toFixed(1)} ms of main-thread CPU per write (the page showed every write)`,
  );
} finally {
  await stopWindow(app);
}
