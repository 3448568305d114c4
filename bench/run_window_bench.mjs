// How the window keeps up with runs, in the real window driven through
// WebKitWebDriver. Not part of `make test`.
//
//   node bench/run_window_bench.mjs [seconds for the twenty runs]   (ORVIK_BUILD_DIR picks the build)
//
// - memory: `yes | head -c 200000000` in a run shown in the panel, on a
//   window that has done nothing else yet. The window's and its web view's
//   resident memory before the flood, at its peak, and 5 s and 15 s after the
//   run's tab is closed, against the ring size (4 MiB) + 30 MB.
// - frames and keystrokes: the same flood again. While it floods, the gaps
//   between the page's animation frames (the main thread's time per frame)
//   and search keystrokes on the board, from the input event to the end of
//   the next painted frame, p95. Set beside the same keystrokes with nothing
//   running.
// - twenty runs at once, each printing a numbered line every 10 ms: every
//   line in every log file, and every tab showing its own project's run.

import { readdirSync, readFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import webdriver from "../e2e/node_modules/selenium-webdriver/index.js";

import { startWindow, stopWindow } from "../e2e/harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "../e2e/processes.mjs";

const { By, Key } = webdriver;
const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
process.env.ORVIK_BINARY ??= join(ROOT, process.env.ORVIK_BUILD_DIR ?? "build", "orvik");
const TWENTY_SECONDS = Number(process.argv[2] ?? 60);
const KEYSTROKES = 30;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
};
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// Resident kB of the window and its web view's processes (its children named WebKit…), with
// each process's own share by name. The runs' own processes are children of the window too,
// but they are what is run, not what shows it: the flood's shell, `yes` and `head` are left out.
const shares = {};
function treeRssKb(pid) {
  let total = 0;
  const visit = (id) => {
    try {
      const status = readFileSync(`/proc/${id}/status`, "utf8");
      const kb = Number(status.match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);
      const name = status.match(/Name:\s+(\S+)/)?.[1] ?? String(id);
      if (id !== pid && !name.startsWith("WebKit")) return;
      shares[name] = Math.max(shares[name] ?? 0, kb);
      total += kb;
      for (const task of readdirSync(`/proc/${id}/task`)) {
        for (const child of readFileSync(`/proc/${id}/task/${task}/children`, "utf8").trim().split(/\s+/).filter(Boolean)) visit(Number(child));
      }
    } catch {
      // Gone meanwhile.
    }
  };
  visit(pid);
  return total;
}

function project(id, folder, command) {
  const preset = { id: `${id}-run`, name: "Run", command };
  return { id, title: id, description: "", path: folder, url: "", icon: "bot", iconColor: "blue", editorId: null, categoryId: null, presets: [preset], defaultPresetId: preset.id };
}

async function keystrokes(driver) {
  await driver.executeScript(() => {
    window.__latencies = [];
    document.querySelector('input[type="search"]').addEventListener(
      "keydown",
      () => {
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => window.__latencies.push(performance.now() - start), 0));
      },
      true,
    );
  });
  const search = driver.findElement(By.css('input[type="search"]'));
  // "#" is in no title, description or path here, so every other keystroke empties the board
  // and the next fills it again: the costliest keystroke, the same in every run. (A letter
  // could be in the scratch folder's random name and match every project.)
  for (let i = 0; i < KEYSTROKES; i += 1) await search.sendKeys(i % 2 === 0 ? "#" : Key.BACK_SPACE);
  const values = await waitFor(async () => {
    const got = await driver.executeScript(() => window.__latencies);
    return got.length >= KEYSTROKES ? got : undefined;
  }, 60000, "latencies");
  return percentile(values, 95);
}

// Frame gaps over `ms`, started here and collected by polling.
async function frames(driver, ms) {
  await driver.executeScript((ms) => {
    window.__frames = undefined;
    const gaps = [];
    const start = performance.now();
    let last = start;
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (now - start < ms) requestAnimationFrame(frame);
      else window.__frames = gaps.slice(1);
    };
    requestAnimationFrame(frame);
  }, ms);
  return waitFor(() => driver.executeScript(() => window.__frames), ms + 30000, "frames");
}

const scratch = mkdtempSync(join(tmpdir(), "orvik-run-bench-"));
const projects = [project("flood", scratch, "yes | head -c 200000000")];
for (let i = 0; i < 20; i += 1) {
  const folder = join(scratch, `ticker-${i}`);
  mkdirSync(folder);
  // Numbered lines for the given time, then how many there were.
  projects.push(
    project(`ticker-${i}`, folder, `end=$(($(date +%s) + ${TWENTY_SECONDS})); n=0; while [ $(date +%s) -lt $end ]; do n=$((n+1)); echo "ticker-${i} line $n"; sleep 0.01; done; echo "ticker-${i} total $n"`),
  );
}
const app = await startWindow({ config: { ...DEFAULT_DOCUMENT, projects } });
const driver = app.driver;
const invoke = (command, args) => driver.executeScript((command, args) => window.__ORVIK__.invoke(command, args), command, args);
const showFlood = async (id) => {
  if ((await driver.findElements(By.css('[data-testid="run-panel"]'))).length === 0) {
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys("`").keyUp(Key.CONTROL).perform();
  }
  await (await waitFor(async () => (await driver.findElements(By.css(`[role="tab"][data-run-id="${id}"]`)))[0], 10000, "the flood's tab")).click();
};
const floodEnd = (id) =>
  waitFor(async () => {
    const runs = await invoke("run_list");
    const run = runs.find((entry) => entry.id === id);
    return run.state !== "running" ? run : undefined;
  }, 600000, "the flood's end", 250);
try {
  await waitFor(async () => (await driver.findElements(By.css("article"))).length > 0, 60000, "cards");
  await pause(2000);

  // Memory first, on a window that has done nothing else yet: the flood shown in the panel
  // from its start to its end, sampled every 100 ms, then its tab closed.
  const before = treeRssKb(app.pid);
  const sharesBefore = { ...shares };
  for (const name of Object.keys(shares)) delete shares[name];
  const flood = await invoke("run_start", { projectId: "flood" });
  await showFlood(flood.id);
  let peak = before;
  let peakAt = 0;
  const floodStarted = Date.now();
  const sampler = setInterval(() => {
    const now = treeRssKb(app.pid);
    if (now > peak) [peak, peakAt] = [now, Date.now() - floodStarted];
  }, 100);
  const floodState = await floodEnd(flood.id);
  clearInterval(sampler);
  // Closing the tab forgets the run.
  await invoke("run_forget", { runId: flood.id });
  await pause(5000);
  const after = treeRssKb(app.pid);
  await pause(10000);
  const later = treeRssKb(app.pid);

  // Frames and search keystrokes on the board, quiet and while a second flood is shown.
  const quietP95 = await keystrokes(driver);
  const quietFrames = await frames(driver, 2000);
  const second = await invoke("run_start", { projectId: "flood" });
  await showFlood(second.id);
  await pause(1000);
  const floodFrames = await frames(driver, 3000);
  const floodP95 = await keystrokes(driver);
  await invoke("run_stop", { runId: second.id });
  await floodEnd(second.id);
  await invoke("run_forget", { runId: second.id });

  // Twenty at once.
  const started = [];
  for (let i = 0; i < 20; i += 1) started.push(await invoke("run_start", { projectId: `ticker-${i}` }));
  await waitFor(async () => (await invoke("run_list")).filter((run) => run.id.startsWith("run-") && run.state === "running").length === 0, (TWENTY_SECONDS + 120) * 1000, "the twenty runs' end", 1000);
  let lost = 0;
  let printed = 0;
  for (const run of started) {
    const log = readFileSync(run.logPath, "utf8");
    const total = Number(log.match(new RegExp(`${run.projectId} total (\\d+)`))?.[1] ?? NaN);
    if (!Number.isFinite(total)) {
      lost += 1;
      continue;
    }
    printed += total;
    const numbers = new Set([...log.matchAll(new RegExp(`${run.projectId} line (\\d+)`, "g"))].map((match) => Number(match[1])));
    for (let n = 1; n <= total; n += 1) if (!numbers.has(n)) lost += 1;
  }
  const tabs = await driver.executeScript(() => [...document.querySelectorAll('[data-testid="run-panel"] [role="tab"]')].map((tab) => ({ id: tab.dataset.runId, text: tab.textContent })));
  const misplaced = started.filter((run) => !tabs.some((tab) => tab.id === run.id && tab.text.startsWith(run.projectId))).length;

  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`flood: ${floodState.outputBytes} bytes, ${floodState.state} ${floodState.exitCode ?? ""}`);
  console.log(`frames: longest gap quiet ${ms(Math.max(...quietFrames))}, while flooding ${ms(Math.max(...floodFrames))} (p95 ${ms(percentile(floodFrames, 95))}; bar 30 ms)`);
  console.log(`search keystroke p95: quiet ${ms(quietP95)}, while flooding ${ms(floodP95)} = ${(floodP95 / quietP95).toFixed(2)}x (bar 50 ms)`);
  console.log(`memory (window + web process): before ${before} kB, peak ${peak} kB ${(peakAt / 1000).toFixed(1)} s into the flood (+${((peak - before) / 1024).toFixed(1)} MiB; bar ring 4 MiB + 30 MB = ${(4 + 30 / 1.048576).toFixed(1)} MiB), 5 s after closing ${after} kB (+${((after - before) / 1024).toFixed(1)} MiB), 15 s after ${later} kB (+${((later - before) / 1024).toFixed(1)} MiB)`);
  console.log(`largest resident size per process before the flood ${JSON.stringify(sharesBefore)}, during and after it ${JSON.stringify(shares)}`);
  console.log(`twenty runs for ${TWENTY_SECONDS} s: ${lost} lines lost of ${printed}; ${misplaced} runs without their own tab`);
} finally {
  await stopWindow(app);
  rmSync(scratch, { recursive: true, force: true });
}
