// How the board keeps up with big catalogues, in the real window driven
// through WebKitWebDriver: 200 and 5,000 projects in 30 categories, side by
// side. Not part of `make test`.
//
//   node bench/board_bench.mjs [keystrokes] [sort rounds]     (ORVIK_BUILD_DIR picks the build)
//
// Every figure is taken inside the page, from the input event to the end of
// the next painted frame (a task queued from an animation frame callback runs
// once that frame is on screen):
//   - search: one keystroke in the search field;
//   - category / view: a click on a sidebar row / on the card-list switch;
//   - sort: a click on an order in the sort control's menu (from the pointer
//     up on its entry), in every order in turn, with 40% of
//     the projects in the activity file; each figure's frame is checked to
//     show the order the board settles on. Beside it, "script": the part until
//     the page has handled the input (the sort and React's rendering of the
//     board, before style, layout and paint), which is what the order itself
//     costs;
//   - floor: one small element added to the page until the frame showing it
//     has been painted, what any change costs this window on this machine; no
//     painted figure goes below it, so on a busy machine under Xvfb compare
//     the painted figures with it and read the script times;
//   - load: from the core's load_config answer to the painted board (marks
//     the interface sets on every load), over reloads of the page;
//   - scroll: the card grid scrolled from top to bottom one step per frame;
//     the longest gap between frames bounds the longest task;
//   - drag: a card dragged over several others with the real pointer, the
//     longest gap between frames while it moves (then cancelled).

import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// The window harness brings its own WebDriver client.
import webdriver from "../e2e/node_modules/selenium-webdriver/index.js";

import { startWindow, stopWindow } from "../e2e/harness.mjs";
import { scratchHome, waitFor } from "../e2e/processes.mjs";
import { benchActivity, benchCatalogue } from "./catalogue.mjs";

const { By, Key } = webdriver;
const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
process.env.ORVIK_BINARY ??= join(ROOT, process.env.ORVIK_BUILD_DIR ?? "build", "orvik");
const KEYSTROKES = Number(process.argv[2] ?? 40);
// How often every sort order is chosen.
const SORT_ROUNDS = Number(process.argv[3] ?? 6);
// The orders as the sort control names them, each chosen after the one before it.
const SORT_ORDERS = [
  ["recent", "最近使用"],
  ["name", "名称"],
  ["used", "最常使用"],
  ["commit", "最近提交"],
  ["manual", "手动"],
];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

// Records, for every event of `type` on `selector`, the time to the end of the next painted frame.
function watchLatency(driver, selector, type) {
  return driver.executeScript(
    (selector, type) => {
      window.__latencies = [];
      document.querySelector(selector).addEventListener(
        type,
        () => {
          const start = performance.now();
          requestAnimationFrame(() => setTimeout(() => window.__latencies.push(performance.now() - start), 0));
        },
        true,
      );
    },
    selector,
    type,
  );
}

async function collect(driver, expected) {
  return waitFor(async () => {
    const values = await driver.executeScript(() => window.__latencies);
    return values.length >= expected ? values : undefined;
  }, 30000, "latencies");
}

// A home whose state folder already holds the activity of the catalogue.
function homeWithActivity(count) {
  const { home } = scratchHome("orvik-board-bench-");
  const state = join(home, ".local", "state", "app.orvik.launcher");
  mkdirSync(state, { recursive: true });
  writeFileSync(join(state, "activity.json"), JSON.stringify(benchActivity(count)));
  return home;
}

// Every order of the sort control chosen in turn, SORT_ROUNDS times: per order, the times
// from the pointer up on its entry to the end of the next painted frame, and how many of
// those frames showed another first card than the board settled on.
async function measureSorts(driver) {
  await driver.executeScript(() => {
    window.__sorts = [];
    let entry;
    let start = 0;
    const optionOf = (event) => (event.target instanceof Element ? event.target.closest('[role="menuitemradio"]') : null);
    const firstCard = () => document.querySelector("article[data-board-item]")?.getAttribute("data-project-id");
    // The first listener on the way down of the pointer up, and the last on the way up of the
    // click that follows it in the same task (the menu chooses on the click): between them the
    // page's own handlers run, and React renders the new order in the microtasks after its
    // handler.
    window.addEventListener(
      "pointerup",
      (event) => {
        if (!optionOf(event)) return;
        start = performance.now();
        entry = {};
        window.__sorts.push(entry);
        const measured = entry;
        const begun = start;
        requestAnimationFrame(() =>
          setTimeout(() => {
            measured.first = firstCard();
            measured.ms = performance.now() - begun;
          }, 0),
        );
      },
      true,
    );
    window.addEventListener("click", (event) => {
      if (!optionOf(event) || !entry) return;
      entry.script = performance.now() - start;
      // Whether the board had its new order in the page by then.
      entry.firstAtScript = firstCard();
    });
  });
  const trigger = driver.findElement(By.css('[data-testid="sort-order"]'));
  const figures = new Map(SORT_ORDERS.map(([order]) => [order, []]));
  const scripts = new Map(SORT_ORDERS.map(([order]) => [order, []]));
  let stale = 0;
  let unrendered = 0;
  for (let round = 0; round < SORT_ROUNDS; round += 1) {
    for (const [order, label] of SORT_ORDERS) {
      const taken = (await driver.executeScript(() => window.__sorts.length)) + 1;
      await trigger.click();
      const option = await waitFor(
        async () => (await driver.findElements(By.xpath(`//*[@role="menuitemradio"][normalize-space()="${label}"]`)))[0],
        10000,
        `the option ${label}`,
      );
      await option.click();
      const figure = await waitFor(
        () => driver.executeScript((n) => {
          const entry = window.__sorts[n - 1];
          return entry?.ms !== undefined && entry.script !== undefined ? entry : undefined;
        }, taken),
        30000,
        `the sort by ${order}`,
      );
      await waitFor(
        async () => (await driver.executeScript(() => document.querySelector('[role="menu"]'))) === null,
        10000,
        "the sort control closing",
      );
      const settled = await driver.executeScript(() => document.querySelector("article[data-board-item]")?.getAttribute("data-project-id"));
      if (figure.first !== settled) stale += 1;
      if (figure.firstAtScript !== settled) unrendered += 1;
      figures.get(order).push(figure.ms);
      scripts.get(order).push(figure.script);
    }
  }
  const medians = (map) => Object.fromEntries([...map].map(([order, values]) => [order, median(values)]));
  return {
    medians: medians(figures),
    scripts: medians(scripts),
    all: median([...figures.values()].flat()),
    allScript: median([...scripts.values()].flat()),
    stale,
    unrendered,
  };
}

// The window's floor: a tiny change until the frame showing it is painted.
async function measureFloor(driver) {
  const floor = [];
  for (let i = 0; i < 10; i += 1) {
    await driver.executeScript(() => {
      window.__floor = undefined;
      const mark = document.createElement("div");
      mark.textContent = "·";
      mark.style.cssText = "position: fixed; top: 0; left: 0";
      const start = performance.now();
      document.body.append(mark);
      requestAnimationFrame(() =>
        setTimeout(() => {
          mark.remove();
          window.__floor = performance.now() - start;
        }, 0),
      );
    });
    floor.push(await waitFor(() => driver.executeScript(() => window.__floor), 10000, "the floor"));
  }
  return median(floor);
}

async function measure(count) {
  const app = await startWindow({ config: benchCatalogue(count), home: homeWithActivity(count) });
  const driver = app.driver;
  try {
    await waitFor(async () => (await driver.executeScript(() => document.querySelectorAll("article").length)) > 0, 60000, "cards");
    const result = { count };

    // Load to painted board, over reloads.
    const loads = [];
    for (let run = 0; run < 5; run += 1) {
      await driver.navigate().refresh();
      const figure = await waitFor(
        () =>
          driver.executeScript(() => {
            const loaded = performance.getEntriesByName("orvik:config-loaded")[0];
            const painted = performance.getEntriesByName("orvik:config-painted")[0];
            return loaded && painted ? painted.startTime - loaded.startTime : undefined;
          }),
        60000,
        "a painted load",
      );
      loads.push(figure);
    }
    result.load = median(loads);
    await waitFor(async () => (await driver.executeScript(() => document.querySelectorAll("article").length)) > 0, 60000, "cards");

    // Search keystrokes.
    await watchLatency(driver, 'input[type="search"]', "keydown");
    const search = driver.findElement(By.css('input[type="search"]'));
    const typed = "service-project-0".split("");
    for (let i = 0; i < KEYSTROKES; i += 1) {
      const step = i % (typed.length * 2);
      await search.sendKeys(step < typed.length ? typed[step] : Key.BACK_SPACE);
    }
    const keys = await collect(driver, KEYSTROKES);
    result.searchMedian = median(keys);
    result.searchP95 = percentile(keys, 95);
    await search.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);

    // Category switches.
    await watchLatency(driver, "nav", "click");
    const rows = await driver.findElements(By.css("nav button"));
    const picks = [1, 5, 9, 14, 20, 0, 3, 30, 12, 0];
    for (const pick of picks) await rows[Math.min(pick, rows.length - 1)].click();
    result.category = median(await collect(driver, picks.length));

    // View switches.
    await watchLatency(driver, "main header", "click");
    for (let i = 0; i < 10; i += 1) {
      await driver.findElement(By.css(`button[aria-label="${i % 2 === 0 ? "列表视图" : "卡片视图"}"]`)).click();
    }
    result.view = median(await collect(driver, 10));

    // Sort orders, in the card view of all projects; the last one chosen is the manual order,
    // which the drag below needs.
    result.floor = await measureFloor(driver);
    result.sort = await measureSorts(driver);

    // Scrolling the grid of all projects from top to bottom.
    await rows[0].click();
    // Started here and collected by polling: WebKit runs no animation frames while
    // an asynchronous WebDriver script is pending.
    await driver.executeScript(() => {
      const scroller = document.querySelector('[data-scroll="board"]');
      scroller.scrollTop = 0;
      const gaps = [];
      let last = performance.now();
      // About what one turn of a mouse wheel scrolls.
      const step = 120;
      window.__scroll = undefined;
      function frame(now) {
        gaps.push(now - last);
        last = now;
        if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) {
          const measured = gaps.slice(1);
          window.__scroll = { frames: measured.length, longest: Math.max(...measured), over50: measured.filter((gap) => gap > 50).length };
          return;
        }
        scroller.scrollTop += step;
        requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
    });
    result.scroll = await waitFor(() => driver.executeScript(() => window.__scroll), 300000, "the scroll to the bottom", 500);

    // A card dragged across the grid (and cancelled with Escape, so no save is timed):
    // the longest gap between frames while the pointer moves.
    await driver.executeScript(() => {
      document.querySelector('[data-scroll="board"]').scrollTop = 0;
    });
    const card = (index) =>
      waitFor(async () => (await driver.findElements(By.css(`article[data-project-id="p-${index}"]`)))[0], 10000, `card ${index}`);
    const cards = [];
    for (const index of [0, 2, 4, 6, 8]) cards[index] = await card(index);
    const point = async (element) => {
      const { x, y, width, height } = await element.getRect();
      return { x: Math.round(x + width / 2), y: Math.round(y + height / 2) };
    };
    const from = await point(cards[0]);
    const stops = [await point(cards[4]), await point(cards[8]), await point(cards[2]), await point(cards[6])];
    await driver.executeScript(() => {
      const gaps = [];
      let last = performance.now();
      window.__dragGaps = gaps;
      window.__dragging = true;
      function frame(now) {
        gaps.push(now - last);
        last = now;
        if (window.__dragging) requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
    });
    let actions = driver.actions({ async: true }).move({ origin: "viewport", ...from }).press().move({ origin: "viewport", x: from.x + 10, y: from.y + 10, duration: 100 });
    for (const stop of stops) actions = actions.move({ origin: "viewport", ...stop, duration: 700 });
    await actions.perform();
    const dragGaps = await driver.executeScript(() => {
      window.__dragging = false;
      return window.__dragGaps.slice(1);
    });
    await driver.actions({ async: true }).keyDown(Key.ESCAPE).keyUp(Key.ESCAPE).release().perform();
    result.drag = { frames: dragGaps.length, longest: Math.max(...dragGaps), over50: dragGaps.filter((gap) => gap > 50).length };
    return result;
  } finally {
    await stopWindow(app);
  }
}

const format = (ms) => `${ms.toFixed(1)} ms`;
const ratio = (a, b) => `${(a / b).toFixed(2)}×`;
const results = [];
for (const count of [200, 5000]) results.push(await measure(count));
console.log("| figure | 200 projects | 5,000 projects | bar |");
console.log("|---|---|---|---|");
const rows = [
  ["search keystroke → painted, median", (r) => format(r.searchMedian), "≤ 16 ms"],
  ["search keystroke → painted, p95", (r) => format(r.searchP95), "≤ 33 ms"],
  ["category switch → painted, median", (r) => format(r.category), "≤ 50 ms"],
  ["card/list switch → painted, median", (r) => format(r.view), "≤ 50 ms"],
  ["the window's floor: a tiny change → painted, median", (r) => format(r.floor), ""],
  ...SORT_ORDERS.map(([order, label]) => [
    `sort by ${order} (${label}) → painted, median`,
    (r) => `${format(r.sort.medians[order])} (script ${format(r.sort.scripts[order])})`,
    "≤ 50 ms",
  ]),
  ["sort, every order → painted, median", (r) => `${format(r.sort.all)} (script ${format(r.sort.allScript)}; ${r.sort.stale} frames and ${r.sort.unrendered} script ends not yet sorted)`, "≤ 50 ms"],
  ["load_config answer → painted board, median", (r) => format(r.load), "≤ 250 ms"],
  ["scroll top to bottom: longest frame gap", (r) => `${format(r.scroll.longest)} (${r.scroll.frames} frames, ${r.scroll.over50} over 50 ms)`, "≤ 50 ms"],
  ["drag across the grid: longest frame gap", (r) => `${format(r.drag.longest)} (${r.drag.frames} frames, ${r.drag.over50} over 50 ms)`, "≤ 50 ms"],
];
for (const [name, value, bar] of rows) console.log(`| ${name} | ${value(results[0])} | ${value(results[1])} | ${bar} |`);

// The sort against what the same run measured for other inputs, and 5,000 projects against 200.
const [small, large] = results;
console.log("");
console.log("| ratio | 200 projects | 5,000 projects |");
console.log("|---|---|---|");
console.log(`| sort / category switch (medians) | ${ratio(small.sort.all, small.category)} | ${ratio(large.sort.all, large.category)} |`);
console.log(`| sort / search keystroke (medians) | ${ratio(small.sort.all, small.searchMedian)} | ${ratio(large.sort.all, large.searchMedian)} |`);
console.log(`| sort / the window's floor (medians) | ${ratio(small.sort.all, small.floor)} | ${ratio(large.sort.all, large.floor)} |`);
console.log("");
console.log("| 5,000 / 200 projects | ratio |");
console.log("|---|---|");
for (const [order] of SORT_ORDERS) console.log(`| sort by ${order} | ${ratio(large.sort.medians[order], small.sort.medians[order])} |`);
console.log(`| sort, every order | ${ratio(large.sort.all, small.sort.all)} |`);
console.log(`| sort, every order, script | ${ratio(large.sort.allScript, small.sort.allScript)} |`);
console.log(`| category switch | ${ratio(large.category, small.category)} |`);
console.log(`| search keystroke | ${ratio(large.searchMedian, small.searchMedian)} |`);
