// Live runs in the real window, with real pointer and keyboard input: a preset
// started in the run panel shows its coloured output, takes typed input, stops
// on Ctrl+C, restarts and stops from the panel and from its card, shows a flood
// by its newest lines while its log keeps them all, and quitting with a run
// alive asks first.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { clipboardText, startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, isAlive, waitFor } from "./processes.mjs";

const { By, Key } = webdriver;

function project(id, title, path, command) {
  const start = { id: `${id}-start`, name: "Start", command };
  return { id, title, description: "", path, url: "", icon: "bot", iconColor: "blue", editorId: null, categoryId: null, presets: [start], defaultPresetId: start.id };
}

describe("live runs in the real window", { timeout: 300000 }, () => {
  let app;
  let driver;
  let scratch;
  const folders = {};

  const inPage = (script, ...args) => driver.executeScript(script, ...args);
  const terminalText = () => inPage(() => document.querySelector('[data-testid="run-terminal"] .xterm-rows')?.textContent ?? "");
  const stateText = () => inPage(() => document.querySelector('[data-testid="run-state"]')?.textContent ?? "");
  const tabs = () =>
    inPage(() => [...document.querySelectorAll('[data-testid="run-panel"] [role="tab"]')].map((tab) => ({ id: tab.dataset.runId, selected: tab.getAttribute("aria-selected") === "true", text: tab.textContent })));
  // Waits for the shown run's state line to start with the given words, and
  // says what it showed instead.
  async function stateBecomes(prefix, what) {
    let shown = "";
    try {
      await waitFor(async () => (shown = await stateText()).startsWith(prefix), 10000, what);
    } catch {
      const core = await inPage(() => window.__ORVIK__.invoke("run_list"));
      throw new Error(`${what}: the state line showed ${JSON.stringify(shown)}; tabs ${JSON.stringify(await tabs())}; the core's runs ${JSON.stringify(core)}`);
    }
  }
  const card = (title) => driver.findElement(By.css(`article[aria-label="${title}"]`));
  async function click(locator, what) {
    const element = await waitFor(async () => (await driver.findElements(locator))[0], 10000, what);
    await element.click();
  }
  async function menuItem(text, what) {
    return waitFor(async () => (await driver.findElements(By.xpath(`//*[@role="menuitem"][normalize-space()=${JSON.stringify(text)}]`)))[0], 10000, what);
  }
  async function runFromMenu(title, place) {
    await card(title).findElement(By.css('button[aria-label="选择启动命令"]')).click();
    const group = await waitFor(async () => (await driver.findElements(By.xpath(`//*[@role="group"][.//*[normalize-space()=${JSON.stringify(place)}]]`)))[0], 10000, `the group ${place}`);
    await group.findElement(By.xpath('.//*[@role="menuitem"][@aria-label="Start"]')).click();
  }

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-runs-"));
    for (const name of ["chatty", "short", "flood"]) {
      folders[name] = join(scratch, name);
      mkdirSync(folders[name]);
    }
    const chatty = "printf '\\033[31mred line\\033[0m\\n'; read -r line; echo \"got:$line\"; sleep 1000";
    writeFileSync(join(folders.short, "build.sh"), "echo building; exit 3\n");
    const config = {
      ...DEFAULT_DOCUMENT,
      projects: [
        project("chatty", "chatty", folders.chatty, chatty),
        project("short", "short", folders.short, "bash build.sh"),
        project("flood", "flood", folders.flood, "seq 1 1500000; echo FLOOD-END"),
      ],
    };
    app = await startWindow({ config });
    driver = app.driver;
    await waitFor(async () => (await driver.findElements(By.css("article"))).length === 3, 30000, "the cards");
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("starts a preset in the run panel and shows its output", async () => {
    await runFromMenu("chatty", "在运行面板中运行");
    await waitFor(async () => (await tabs()).length === 1, 10000, "the run's tab");
    await waitFor(async () => (await terminalText()).includes("red line"), 10000, "the coloured output");
    // The colour reached the terminal as a colour, not as text.
    const coloured = await inPage(() => [...document.querySelectorAll('[data-testid="run-terminal"] .xterm-rows span')].some((span) => span.textContent.includes("red") && span.className.includes("xterm-fg-")));
    assert.equal(coloured, true);
    assert.equal((await terminalText()).includes("[31m"), false);
    // The card shows the live run: a pulsing dot, and Stop in place of the launch.
    await waitFor(async () => (await card("chatty").findElements(By.css('[data-run-dot="live"]'))).length > 0, 10000, "the card's live dot");
    // Painted without compositing (always so without a render node), the dot keeps still: its
    // pulse would repaint everything between it and the output, every frame.
    const dot = await inPage(() => ({
      software: document.documentElement.dataset.paint === "software",
      animation: getComputedStyle(document.querySelector('[data-run-dot="live"] .animate-ping')).animationName,
    }));
    if (!existsSync("/dev/dri")) assert.equal(dot.software, true);
    assert.equal(dot.animation, dot.software ? "none" : "ping");
    assert.equal((await card("chatty").findElements(By.xpath('.//button[normalize-space()="停止"]'))).length, 1);
    const running = driver.findElement(By.xpath('//nav//button[starts-with(normalize-space(), "运行中")]'));
    assert.equal(await inPage((node) => node.textContent, running), "运行中1");
  });

  it("takes typed input, and Ctrl+C stops the run", async () => {
    await driver.findElement(By.css('[data-testid="run-terminal"]')).click();
    await driver.actions({ async: true }).sendKeys("hello", Key.ENTER).perform();
    await waitFor(async () => (await terminalText()).includes("got:hello"), 10000, "the echoed line");
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform();
    await stateBecomes("已被 SIGINT 终止", "the run ended by Ctrl+C");
    await waitFor(async () => (await card("chatty").findElements(By.css('[data-run-dot="live"]'))).length === 0, 10000, "the dot going");
  });

  it("restarts from the panel and stops from the card", async () => {
    const [first] = await tabs();
    await click(By.css('[data-testid="run-panel"] button[aria-label="重新运行"]'), "the Restart button");
    await waitFor(async () => (await tabs()).some((tab) => tab.id !== first.id && tab.selected), 10000, "the new run's tab");
    await waitFor(async () => (await terminalText()).includes("red line"), 10000, "the output of the new run");
    await card("chatty").findElement(By.xpath('.//button[normalize-space()="停止"]')).click();
    await stateBecomes("已被 SIGTERM 终止", "the run stopped from its card");
  });

  it("shows a run that ends badly with its exit code and a red dot until it is looked at", async () => {
    await runFromMenu("short", "在运行面板中运行");
    await stateBecomes("已退出，代码 3", "the exit code");
    await waitFor(async () => (await terminalText()).includes("building"), 5000, "the run's output");
    // Shown at once, so already looked at: grey.
    assert.equal((await card("short").findElements(By.css('[data-run-dot="failed"]'))).length, 0);
    // Hidden, it ends badly again: red on the card until its tab is shown.
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys("`").keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="run-panel"]'))).length === 0, 10000, "the panel hidden by Ctrl+`");
    await inPage(() => window.__ORVIK__.invoke("run_start", { projectId: "short" }));
    await waitFor(async () => (await card("short").findElements(By.css('[data-run-dot="failed"]'))).length === 1, 10000, "the red dot");
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys("`").keyUp(Key.CONTROL).perform();
    const newest = (await tabs()).at(-1);
    await click(By.css(`[data-testid="run-panel"] [role="tab"][data-run-id="${newest.id}"]`), "the failed run's tab");
    await waitFor(async () => (await card("short").findElements(By.css('[data-run-dot="failed"]'))).length === 0, 10000, "the dot looked at");
  });

  it("shows a flood as it is now, says that it skipped, and keeps every line in the log", async () => {
    await runFromMenu("flood", "在运行面板中运行");
    await stateBecomes("已退出，代码 0", "the flood's end");
    await waitFor(async () => (await terminalText()).includes("FLOOD-END"), 10000, "the flood's last line");
    // The terminal kept its scrollback's worth, not the million and a half lines printed, and
    // says where it jumped.
    await click(By.css('[data-testid="run-panel"] button[aria-label="复制输出"]'), "the copy button");
    let shown = "";
    await waitFor(async () => (shown = clipboardText(app.xvfb.display)).includes("FLOOD-END"), 10000, "the copied output");
    const lines = shown.split("\n");
    assert.ok(lines.length < 1200, `${lines.length} lines in the terminal`);
    assert.ok(shown.includes("[输出太快，已跳到最新的输出；完整内容见日志]"), "the note that output was skipped");
    assert.deepEqual(lines.filter((line) => line !== "").slice(-2), ["1500000", "FLOOD-END"]);
    // The log has it all.
    const run = (await inPage(() => window.__ORVIK__.invoke("run_list"))).find((entry) => entry.projectId === "flood");
    const logged = readFileSync(run.logPath, "utf8").split("\r\n");
    assert.equal(logged.length, 1500002);
    assert.deepEqual([logged[0], logged[749999], logged[1500000]], ["1", "750000", "FLOOD-END"]);
  });

  it("asks once before quitting with a run alive, and leaves no run behind", async () => {
    await runFromMenu("chatty", "在运行面板中运行");
    await waitFor(async () => (await terminalText()).includes("red line"), 10000, "a live run");
    const running = await inPage(() => window.__ORVIK__.invoke("run_list"));
    const live = running.filter((run) => run.state === "running");
    assert.equal(live.length, 1);
    // Every thread's children: runs are started from the run manager's own thread.
    const pidsBefore = readdirSync(`/proc/${app.pid}/task`)
      .flatMap((task) => readFileSync(`/proc/${app.pid}/task/${task}/children`, "utf8").trim().split(/\s+/))
      .filter(Boolean)
      .map(Number);
    assert.ok(pidsBefore.length > 0, "the live run is a child of the window");
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys("q").keyUp(Key.CONTROL).perform();
    const question = await waitFor(async () => (await driver.findElements(By.css('[data-testid="quit-question"]')))[0], 10000, "the quit question");
    assert.ok((await inPage((node) => node.textContent, question)).includes("1 个运行仍在进行"));
    await question.findElement(By.xpath('.//button[normalize-space()="取消"]')).click();
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="quit-question"]'))).length === 0, 10000, "the question closing");
    assert.equal(isAlive(app.pid), true);
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys("q").keyUp(Key.CONTROL).perform();
    const stopAndQuit = await waitFor(async () => (await driver.findElements(By.xpath('//*[@data-testid="quit-question"]//button[normalize-space()="停止并退出"]')))[0], 10000, "Stop them and quit");
    // The window may be gone before the driver hears back from the click.
    await stopAndQuit.click().catch((error) => assert.equal(error.name, "NoSuchWindowError"));
    await waitFor(() => !isAlive(app.pid), 15000, "the program ending");
    // The run ends with the window (the terminal's hang-up, the parent-death signal); the web
    // view's helper processes take a moment longer.
    for (const pid of pidsBefore) await waitFor(() => !isAlive(pid), 5000, `child ${pid} left behind`);
  });
});
