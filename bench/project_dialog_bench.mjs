// How fast the project dialog answers in the real window. Not part of `make test`.
//
//   node bench/project_dialog_bench.mjs [runs]      (ORVIK_BUILD_DIR picks the build, default build)
//
// Each figure runs from a real input event sent through WebKitWebDriver to the frame that
// shows its result:
//
// - opening the dialog: a click on "新建项目" until the dialog is on screen;
// - opening the icon popover: a click on the icon button until the popover stands in its
//   place with its grid of the catalogue (1745 icons) filled;
// - one filter keystroke: a key typed into the popover's filter field until the grid shows
//   the result for the new text.
//
// The page notes the time of the input event (pointerdown or keydown, in the capturing phase,
// before the interface sees it), then checks at every frame whether the result is there, and
// takes the time once that frame has been painted (a task queued from the frame's animation
// callback runs after the paint). Beside it, "script" is the time until the event has been
// handled, the interface's own rendering included (a listener on the window that runs after
// the interface's). For comparison the same is measured for a keystroke in the dialog's title
// field, which repaints next to nothing: the window's own cost of a frame.
//
// Bars: opening ≤ 50 ms; icon popover ≤ 100 ms; keystroke ≤ 16 ms median.

// selenium-webdriver is installed with the window tests.
import webdriver from "../e2e/node_modules/selenium-webdriver/index.js";

import { startWindow, stopWindow } from "../e2e/harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "../e2e/processes.mjs";

const { By, Key } = webdriver;
const RUNS = Number(process.argv[2] ?? 20);
const FILTER_WORDS = ["arrow", "file", "circle", "git", "zzz"];

const projects = Array.from({ length: Number(process.env.BENCH_PROJECTS ?? 50) }, (_, i) => ({
  id: `bench-${i}`,
  title: `Project ${i}`,
  description: `Benchmark project number ${i}`,
  path: `/tmp/orvik-bench/project-${i}`,
  url: "",
  icon: "bot",
  iconColor: "blue",
  editorId: null,
  categoryId: null,
  presets: [{ id: `preset-${i}`, name: "Start", command: "./start.sh" }],
  defaultPresetId: `preset-${i}`,
}));

// Installed in the page before each measured input. `what` names the result to wait for; the
// page's content security policy allows no code made from text, so the checks live here.
function arm(driver, what) {
  return driver.executeScript((what) => {
    const checks = {
      dialog: () => document.querySelector("[data-testid=project-dialog] button[aria-label]") !== null,
      // The popover waits off screen until it has been positioned.
      popover: () => {
        const grid = document.querySelector("[data-testid=icon-grid]");
        if (!grid || grid.querySelectorAll("button").length < 40) return false;
        const wrapper = grid.closest("[data-radix-popper-content-wrapper]");
        return !!wrapper && !/-200%/.test(wrapper.style.transform);
      },
      filter: () =>
        document.querySelector("[data-testid=icon-grid]").dataset.filter ===
        document.querySelector("[data-testid=icon-popover] input").value,
      title: () => true,
    };
    const [startType, handledType] = what === "filter" || what === "title" ? ["keydown", "input"] : ["pointerdown", "click"];
    const condition = checks[what];
    const sample = {};
    window.__benchResult = undefined;
    const start = () => {
      window.removeEventListener(startType, start, true);
      const t0 = performance.now();
      const handled = () => {
        window.removeEventListener(handledType, handled, false);
        sample.script = performance.now() - t0;
      };
      window.addEventListener(handledType, handled, false);
      const frame = () =>
        requestAnimationFrame(() => {
          if (!condition()) return frame();
          setTimeout(() => {
            sample.painted = performance.now() - t0;
            window.__benchResult = sample;
          }, 0);
        });
      frame();
    };
    window.addEventListener(startType, start, true);
  }, what);
}

function result(driver) {
  return waitFor(async () => driver.executeScript(() => window.__benchResult), 10000, "the measured frame", 5);
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, median: at(0.5), p90: at(0.9) };
}

function line(name, samples, bar) {
  const painted = stats(samples.map((sample) => sample.painted));
  const script = stats(samples.map((sample) => sample.script ?? NaN).filter((value) => !Number.isNaN(value)));
  const ms = (value) => `${value.toFixed(0).padStart(4)} ms`;
  return (
    `  ${name.padEnd(24)} painted: median ${ms(painted.median)}, p90 ${ms(painted.p90)}` +
    `   script: median ${ms(script.median)}, p90 ${ms(script.p90)}   (${painted.n} samples${bar ? `; bar ${bar}` : ""})`
  );
}

const app = await startWindow({ config: { ...DEFAULT_DOCUMENT, projects } });
const driver = app.driver;
try {
  await driver.wait(
    () => driver.executeScript((count) => document.querySelectorAll("article").length >= Math.min(count, 1), projects.length),
    30000,
    "the board",
  );
  await driver.sleep(1000);
  const newProject = await driver.findElement(By.xpath("//button[normalize-space()='新建项目']"));
  const escape = async () => {
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.sleep(150);
  };
  const measure = async (what, act) => {
    await arm(driver, what);
    await act();
    return result(driver);
  };

  const samples = { dialog: [], popover: [], filter: [], title: [] };
  // The first round warms the page (code compiled, glyphs drawn once) and is not counted.
  for (let run = 0; run <= RUNS; run++) {
    const round = { dialog: [], popover: [], filter: [], title: [] };
    round.dialog.push(await measure("dialog", () => newProject.click()));

    const title = await driver.findElement(By.xpath("//*[@id=//label[normalize-space()='项目标题']/@for]"));
    for (const key of ["a", "b", Key.BACK_SPACE, Key.BACK_SPACE]) {
      round.title.push(await measure("title", () => title.sendKeys(key)));
    }

    const iconButton = await driver.findElement(By.css("[data-testid=project-dialog] button[aria-label='选择项目图标']"));
    round.popover.push(await measure("popover", () => iconButton.click()));

    const filter = await driver.findElement(By.css("[data-testid=icon-popover] input"));
    const word = FILTER_WORDS[run % FILTER_WORDS.length];
    for (const key of [...word, ...Array.from(word, () => Key.BACK_SPACE)]) {
      round.filter.push(await measure("filter", () => filter.sendKeys(key)));
    }

    await escape();
    await escape();
    await driver.wait(
      () => driver.executeScript(() => document.querySelector("[data-testid=project-dialog]") === null),
      5000,
      "the dialog closing",
    );
    if (run === 0) continue;
    for (const key of Object.keys(samples)) samples[key].push(...round[key]);
  }

  console.log(`project dialog, ${RUNS} runs, ${projects.length} projects on the board`);
  console.log(line("open the dialog", samples.dialog, "50 ms"));
  console.log(line("open the icon popover", samples.popover, "100 ms"));
  console.log(line("filter keystroke", samples.filter, "16 ms median"));
  console.log(line("title keystroke (window)", samples.title));
} finally {
  await stopWindow(app);
}
