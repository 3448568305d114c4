// How fast the quick-launch palette answers in the real window, with 5,000
// projects (and 200 for comparison). Not part of `make test`.
//
//   node bench/palette_bench.mjs [rounds]     (ORVIK_BUILD_DIR picks the build, default build)
//
// Each figure runs from an input to the frame that shows its result: the page checks at every
// animation frame whether the result is there and takes the time once that frame has been
// painted (a task queued from the frame's animation callback runs after the paint).
//
// - open: Ctrl+K on the board until the palette stands with its rows;
// - keystroke: a letter or a backspace in the palette's field until the list shows the ranking
//   for the new text (the list carries the text it was ranked for);
// - first keystroke: the first letter right after the first opening in a fresh window, before
//   the palette has prepared the catalogue in the background.
//
// Two kinds of input. "In page": the input is made inside the page (a keydown event for
// Ctrl+K; the field's new text and its input event for a keystroke) and the time starts there;
// "script" is the part until the event has been handled, the interface's rendering included,
// which is what the palette itself costs. "WebDriver keys": real key presses sent through
// WebKitWebDriver, timed from the keydown the page receives.
//
// "Floor": one small element added to the page until the frame showing it has been painted,
// what any change costs this window on this machine; no painted figure can go below it. Under
// Xvfb on a busy machine it is far above a frame's 16 ms, so the painted figures say more about
// the machine than about the palette; compare them with the floor and read the script times.
//
// Bars: open ≤ 50 ms; keystroke ≤ 16 ms median.

import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// The window harness brings its own WebDriver client.
import webdriver from "../e2e/node_modules/selenium-webdriver/index.js";

import { startWindow, stopWindow } from "../e2e/harness.mjs";
import { waitFor } from "../e2e/processes.mjs";
import { benchCatalogue } from "./catalogue.mjs";

const { Key } = webdriver;
const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
process.env.ORVIK_BINARY ??= join(ROOT, process.env.ORVIK_BUILD_DIR ?? "build", "orvik");
const ROUNDS = Number(process.argv[2] ?? 6);
// What is typed, one query per round, then erased again key by key.
const QUERIES = ["service-project-00042", "api 12", "wrk", "docs team", "mobile-pro", "infra 300"];

// Real input: installed in the page before a key is sent through WebDriver; the time starts at
// the keydown, in the capturing phase, before the interface sees it.
function arm(driver, what) {
  return driver.executeScript((what) => {
    const checks = {
      open: () => document.querySelector('[data-testid="quick-launch"] [role="option"]') !== null,
      key: () => {
        const field = document.querySelector('[data-testid="quick-launch"] [role="combobox"]');
        const list = document.querySelector('[data-testid="quick-launch"] [role="listbox"]');
        return !!field && !!list && list.dataset.query === field.value;
      },
    };
    const condition = checks[what];
    window.__benchResult = undefined;
    const start = (event) => {
      // Ctrl+K arrives as two key presses; the time starts with the letter.
      if (what === "open" && event.key.toLowerCase() !== "k") return;
      window.removeEventListener("keydown", start, true);
      const t0 = performance.now();
      const frame = () =>
        requestAnimationFrame(() => {
          if (!condition()) return frame();
          setTimeout(() => {
            window.__benchResult = performance.now() - t0;
          }, 0);
        });
      frame();
    };
    window.addEventListener("keydown", start, true);
  }, what);
}

// Input made inside the page: Ctrl+K as a keydown event on the focused element, a keystroke as
// the field's new text and its input event, the way the browser hands typing to the page. No
// WebDriver round trip lies between the input and its frame.
function dispatchInPage(driver, what, text) {
  return driver.executeScript(
    (what, text) => {
      const checks = {
        open: () => document.querySelector('[data-testid="quick-launch"] [role="option"]') !== null,
        key: () => {
          const field = document.querySelector('[data-testid="quick-launch"] [role="combobox"]');
          const list = document.querySelector('[data-testid="quick-launch"] [role="listbox"]');
          return !!field && !!list && list.dataset.query === field.value;
        },
      };
      const condition = checks[what];
      window.__benchResult = undefined;
      const t0 = performance.now();
      if (what === "open") {
        const target = document.activeElement ?? document.body;
        target.dispatchEvent(new KeyboardEvent("keydown", { key: "k", code: "KeyK", ctrlKey: true, bubbles: true, cancelable: true }));
      } else {
        const field = document.querySelector('[data-testid="quick-launch"] [role="combobox"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, text);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }
      const script = performance.now() - t0;
      const frame = () =>
        requestAnimationFrame(() => {
          if (!condition()) return frame();
          setTimeout(() => {
            window.__benchResult = { painted: performance.now() - t0, script };
          }, 0);
        });
      frame();
    },
    what,
    text,
  );
}

function result(driver) {
  return waitFor(async () => driver.executeScript(() => window.__benchResult), 20000, "the measured frame", 5);
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, median: at(0.5), p90: at(0.9), max: sorted[sorted.length - 1] };
}

const ms = (value) => `${value.toFixed(1)} ms`;

async function measure(count) {
  const app = await startWindow({ config: benchCatalogue(count) });
  const driver = app.driver;
  try {
    await waitFor(async () => (await driver.executeScript(() => document.querySelectorAll("article").length)) > 0, 60000, "the board");
    await driver.sleep(1000);
    const paletteShown = () => driver.executeScript(() => document.querySelector('[data-testid="quick-launch"]') !== null);
    const close = async () => {
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(async () => !(await paletteShown()), 10000, "the palette closing");
    };
    const real = {
      open: async () => {
        await arm(driver, "open");
        await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
        return { painted: await result(driver) };
      },
      key: async (typed, key) => {
        await arm(driver, "key");
        await driver.actions().sendKeys(key).perform();
        return { painted: await result(driver) };
      },
    };
    const page = {
      open: async () => {
        await dispatchInPage(driver, "open");
        return result(driver);
      },
      key: async (typed) => {
        await dispatchInPage(driver, "key", typed);
        return result(driver);
      },
    };

    // What any change costs this window on this machine: one small element added, until the
    // frame showing it has been painted. The palette's figures cannot go below it.
    const floor = [];
    for (let i = 0; i < 10; i += 1) {
      await driver.executeScript(() => {
        window.__benchResult = undefined;
        const mark = document.createElement("div");
        mark.textContent = "·";
        mark.style.cssText = "position: fixed; top: 0; left: 0";
        const t0 = performance.now();
        document.body.append(mark);
        requestAnimationFrame(() =>
          setTimeout(() => {
            mark.remove();
            window.__benchResult = performance.now() - t0;
          }, 0),
        );
      });
      floor.push(await result(driver));
    }

    // A fresh window: the first opening, and the first letter typed at once, before the palette
    // has prepared the catalogue in the background.
    const first = { open: await page.open() };
    first.key = await page.key(QUERIES[0][0]);
    await close();

    const figures = {};
    for (const [mode, input] of Object.entries({ page, real })) {
      const opens = [];
      const keys = [];
      for (let round = 0; round < ROUNDS; round += 1) {
        opens.push(await input.open());
        // As a person would: the palette is on screen for a moment before the first letter.
        await driver.sleep(300);
        const query = QUERIES[round % QUERIES.length];
        for (let i = 1; i <= query.length; i += 1) keys.push(await input.key(query.slice(0, i), query[i - 1]));
        for (let i = query.length - 1; i >= 0; i -= 1) keys.push(await input.key(query.slice(0, i), Key.BACK_SPACE));
        await close();
      }
      figures[mode] = {
        opens: stats(opens.map((sample) => sample.painted)),
        keys: stats(keys.map((sample) => sample.painted)),
        keyScript: mode === "page" ? stats(keys.map((sample) => sample.script)) : undefined,
        openScript: mode === "page" ? stats(opens.map((sample) => sample.script)) : undefined,
      };
    }
    return { count, floor: stats(floor), first, ...figures };
  } finally {
    await stopWindow(app);
  }
}

const results = [];
for (const count of [200, 5000]) results.push(await measure(count));
console.log(`quick-launch palette, ${ROUNDS} rounds per input kind (${QUERIES.slice(0, ROUNDS).join(" | ")})`);
console.log("| figure | 200 projects | 5,000 projects | bar |");
console.log("|---|---|---|---|");
const rows = [
  ["the window's floor: a tiny change → painted, median", (r) => ms(r.floor.median), ""],
  ["in page: first Ctrl+K in a fresh window → painted palette", (r) => `${ms(r.first.open.painted)} (script ${ms(r.first.open.script)})`, "≤ 50 ms"],
  ["in page: Ctrl+K → painted palette, median", (r) => `${ms(r.page.opens.median)} (script ${ms(r.page.openScript.median)})`, "≤ 50 ms"],
  ["in page: Ctrl+K → painted palette, p90", (r) => ms(r.page.opens.p90), ""],
  ["in page: first keystroke, catalogue not yet prepared", (r) => `${ms(r.first.key.painted)} (script ${ms(r.first.key.script)})`, ""],
  ["in page: keystroke → re-ranked painted list, median", (r) => `${ms(r.page.keys.median)} (script ${ms(r.page.keyScript.median)}; ${r.page.keys.n} keys)`, "≤ 16 ms"],
  ["in page: keystroke → re-ranked painted list, p90", (r) => `${ms(r.page.keys.p90)} (script ${ms(r.page.keyScript.p90)})`, ""],
  ["in page: keystroke → re-ranked painted list, max", (r) => ms(r.page.keys.max), ""],
  ["WebDriver keys: Ctrl+K → painted palette, median", (r) => ms(r.real.opens.median), ""],
  ["WebDriver keys: keystroke → painted list, median", (r) => `${ms(r.real.keys.median)} (${r.real.keys.n} keys)`, ""],
];
for (const [name, value, bar] of rows) console.log(`| ${name} | ${value(results[0])} | ${value(results[1])} | ${bar} |`);
