// The quick-launch palette in the real window: Ctrl+K, a few letters and Enter
// launch the right project through a recording fake terminal; Ctrl+Enter starts
// a fake editor; Alt+Enter opens the project for editing; the last launch comes
// first next time. Keys go through WebKitWebDriver's keyboard input, with
// explicit presses and releases of Control and Alt (chords can leave them held).
// With ORVIK_SHOTS naming a folder, pictures of the palette in light and dark
// mode are written there.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { startWindow, stopWindow } from "./harness.mjs";
import { fakeTools, recorded } from "./fake-tools.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "./processes.mjs";

const { By, Key } = webdriver;

function project(id, title, folder, extra = {}) {
  return {
    id,
    title,
    description: "",
    path: folder,
    url: "",
    icon: null,
    iconColor: null,
    editorId: null,
    categoryId: null,
    presets: [{ id: `${id}-start`, name: "Start", command: `./start-${id}.sh` }],
    defaultPresetId: `${id}-start`,
    ...extra,
  };
}

describe("the quick-launch palette in the real window", { timeout: 240000 }, () => {
  let app;
  let driver;
  let scratch;
  let tools;
  const folders = {};

  const withModifier = (modifier, key) => driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();
  const openPalette = async () => {
    await withModifier(Key.CONTROL, "k");
    await waitFor(async () => (await paletteShown()) && (await focusedIsField()), 10000, "the palette with its field focused");
  };
  const paletteShown = () => driver.executeScript(() => document.querySelector('[data-testid="quick-launch"]') !== null);
  const focusedIsField = () => driver.executeScript(() => document.activeElement?.getAttribute("role") === "combobox");
  const options = () =>
    driver.executeScript(() =>
      [...document.querySelectorAll('[role="option"]')].map((option) => ({
        title: option.querySelector('[data-part="title"]').textContent,
        selected: option.getAttribute("aria-selected") === "true",
        marked: [...option.querySelectorAll('[data-part="title"] mark')].map((mark) => mark.textContent).join(""),
      })),
    );
  const toasts = () =>
    driver.executeScript(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent));
  const waitForToast = (text) => waitFor(async () => (await toasts()).some((shown) => shown.includes(text)), 10000, `toast ${text}`);

  async function screenshot(name) {
    const folder = process.env.ORVIK_SHOTS;
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    // The web view's picture lags behind the page while frames are slow to paint: wait for two
    // painted frames (a task queued from an animation frame runs after its paint).
    for (let frame = 0; frame < 2; frame += 1) {
      await driver.executeScript(() => {
        window.__painted = false;
        requestAnimationFrame(() => setTimeout(() => (window.__painted = true), 0));
      });
      await waitFor(() => driver.executeScript(() => window.__painted), 10000, "a painted frame", 20);
    }
    writeFileSync(join(folder, `${name}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
  }

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-palette-"));
    tools = fakeTools(scratch);
    for (const name of ["alpha-service", "beta-notes", "betting-odds", "gamma"]) {
      folders[name] = join(scratch, name);
      mkdirSync(folders[name]);
    }
    const config = {
      ...DEFAULT_DOCUMENT,
      projects: [
        project("alpha", "alpha-service", folders["alpha-service"], { description: "The API", icon: "server", iconColor: "green" }),
        project("betting", "betting-odds", folders["betting-odds"], { description: "between bets" }),
        project("beta", "beta-notes", folders["beta-notes"], { description: "notes about things", icon: "notebook", iconColor: "violet" }),
        project("gamma", "gamma", folders.gamma, { presets: [], defaultPresetId: null }),
      ],
      editors: [{ id: "fake", name: "Fake Editor", command: "fake-editor", args: ["--wait", "{path}"] }],
      defaultEditorId: "fake",
    };
    app = await startWindow({ config, env: { PATH: `${tools.bin}:${process.env.PATH}` } });
    driver = app.driver;
    await waitFor(
      async () => (await driver.executeScript(() => document.querySelectorAll("article").length)) === 4,
      30000,
      "the stored projects as cards",
    );
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("opens on Ctrl+K over the board's focused search field, and closes on Escape", async () => {
    await driver.findElement(By.css('input[type="search"]')).click();
    await openPalette();
    assert.deepEqual(
      (await options()).map((option) => option.title),
      ["alpha-service", "betting-odds", "beta-notes", "gamma"],
    );
    assert.equal(await driver.findElement(By.css('input[type="search"]')).getAttribute("value"), "");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => !(await paletteShown()), 10000, "the palette closing");
    await waitFor(
      async () => (await driver.executeScript(() => document.activeElement?.getAttribute("type"))) === "search",
      10000,
      "the focus back in the board's search field",
    );
  });

  it("launches the best match of three typed letters with Enter", async () => {
    await openPalette();
    await driver.actions().sendKeys("bno").perform();
    const ranked = await waitFor(async () => {
      const shown = await options();
      return shown.length > 0 && shown[0].title === "beta-notes" ? shown : undefined;
    }, 10000, "beta-notes ranked first");
    assert.equal(ranked[0].selected, true);
    assert.equal(ranked[0].marked, "bno");
    await screenshot("palette-light");

    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitForToast("已启动: Start");
    assert.equal(await paletteShown(), false);
    const [script] = await waitFor(() => {
      const scripts = recorded(tools.records, "terminal-", ".script");
      return scripts.length === 1 ? scripts : undefined;
    }, 10000, "the fake terminal started");
    assert.ok(script.includes(folders["beta-notes"]), script);
    assert.ok(script.includes("./start-beta.sh"), script);
    const [args] = recorded(tools.records, "terminal-", ".args");
    assert.equal(args.split("\n")[0], "-e");
  });

  it("lists the last launch first while the field is empty", async () => {
    await openPalette();
    const shown = await options();
    assert.deepEqual(
      shown.map((option) => option.title),
      ["beta-notes", "alpha-service", "betting-odds", "gamma"],
    );
    const headings = await driver.executeScript(() =>
      [...document.querySelectorAll('[role="listbox"] [role="presentation"]')].map((heading) => heading.textContent),
    );
    assert.deepEqual(headings, ["最近启动", "全部项目"]);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => !(await paletteShown()), 10000, "the palette closing");
  });

  it("opens the chosen project in the editor with Ctrl+Enter", async () => {
    await openPalette();
    await driver.actions().sendKeys("alp").perform();
    await waitFor(async () => (await options())[0]?.title === "alpha-service", 10000, "alpha-service ranked first");
    await withModifier(Key.CONTROL, Key.ENTER);
    await waitForToast("已打开: Fake Editor");
    const [args] = await waitFor(() => {
      const found = recorded(tools.records, "editor-", ".args");
      return found.length === 1 ? found : undefined;
    }, 10000, "the fake editor started");
    assert.equal(args, `--wait\n${folders["alpha-service"]}\n`);
    assert.equal(recorded(tools.records, "terminal-", ".script").length, 1);
  });

  it("opens the chosen project for editing with Alt+Enter", async () => {
    await openPalette();
    await driver.actions().sendKeys("gam").perform();
    await waitFor(async () => (await options())[0]?.title === "gamma", 10000, "gamma ranked first");
    await withModifier(Key.ALT, Key.ENTER);
    const title = await waitFor(
      () =>
        driver.executeScript(() => {
          const dialog = document.querySelector('[data-testid="project-dialog"]');
          return dialog && dialog.contains(document.activeElement) ? dialog.querySelector("h2")?.textContent : undefined;
        }),
      10000,
      "the project dialog with the focus",
    );
    assert.equal(title, "编辑项目");
    assert.equal(await paletteShown(), false);
    const values = await driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="project-dialog"] input')].map((input) => input.value),
    );
    assert.ok(values.includes("gamma"), JSON.stringify(values));
    assert.ok(values.includes(folders.gamma), JSON.stringify(values));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(
      () => driver.executeScript(() => document.querySelector('[data-testid="project-dialog"]') === null),
      10000,
      "the project dialog closing",
    );
  });

  it("looks right in dark mode", async () => {
    await driver.findElement(By.css('button[aria-label="切换到深色主题"]')).click();
    await waitFor(() => driver.executeScript(() => document.documentElement.classList.contains("dark")), 10000, "dark mode");
    await openPalette();
    await driver.actions().sendKeys("bet").perform();
    await waitFor(
      async () => (await options()).slice(0, 2).map((option) => option.title).sort().join() === "beta-notes,betting-odds",
      10000,
      "the two matches first",
    );
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor(async () => (await options())[1]?.selected === true, 10000, "the second row chosen");
    await screenshot("palette-dark");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => !(await paletteShown()), 10000, "the palette closing");
  });
});
