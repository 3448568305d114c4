// What a day with the board asks of it, in the real window with real pointer
// and keyboard input: a card pinned through its menu stays first, with its
// mark, when the window starts again on the same home; the "recently used"
// order follows launches made through the card buttons and outlives a reload;
// a new project folder made from a template with a Git repository becomes a
// card, also from a templates folder set as "~/…"; and the board is used by
// keys alone to launch a project.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { fakeTools, recorded } from "./fake-tools.mjs";
import { configPath, startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, scratchHome, waitFor } from "./processes.mjs";

const { By, Key, until } = webdriver;

// A project whose one preset runs `./<id>.sh`, so a launch tells which project it was.
function project(id, path) {
  const preset = { id: `${id}-start`, name: "Start", command: `./${id}.sh` };
  return { id, title: id, description: "", path, url: "", icon: "bot", iconColor: "blue", editorId: null, categoryId: null, presets: [preset], defaultPresetId: preset.id };
}

// What every test here reads off the page. WebKitWebDriver's getText answers "" on this
// page, so texts are read through the DOM.
function pageHelpers(getDriver) {
  const inPage = (script, ...args) => getDriver().executeScript(script, ...args);
  const helpers = {
    inPage,
    cardTitles: () => inPage(() => [...document.querySelectorAll("article[data-board-item]")].map((card) => card.getAttribute("aria-label"))),
    pinnedTitles: () =>
      inPage(() =>
        [...document.querySelectorAll("article[data-board-item]")]
          .filter((card) => card.querySelector('[role="img"][aria-label="已固定"]'))
          .map((card) => card.getAttribute("aria-label")),
      ),
    toasts: () => inPage(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent)),
    // A toast that does not come is reported with the toasts that came meanwhile.
    async waitForToast(text) {
      const seen = new Set();
      const check = async () => {
        const shown = await helpers.toasts();
        for (const toast of shown) seen.add(toast);
        return shown.some((toast) => toast.includes(text));
      };
      await waitFor(check, 10000, `toast ${text}`).catch((error) => {
        throw new Error(`${error.message}; shown meanwhile: ${JSON.stringify([...seen])}`);
      });
    },
    async click(locator, what) {
      const element = await waitFor(async () => (await getDriver().findElements(locator))[0], 10000, what);
      await element.click();
    },
    menuItem: (text) => By.xpath(`//*[@role="menuitem"][normalize-space()=${JSON.stringify(text)}]`),
    option: (text) => By.xpath(`//*[@role="option"][normalize-space()=${JSON.stringify(text)}]`),
    radioItem: (text) => By.xpath(`//*[@role="menuitemradio"][normalize-space()=${JSON.stringify(text)}]`),
    card: (title) => getDriver().findElement(By.css(`article[aria-label=${JSON.stringify(title)}]`)),
    // The launches the recording terminal saw, as the preset commands they ran.
    launchedCommands: (records) =>
      recorded(records, "terminal-", ".script")
        .map((script) => script.match(/\.\/([a-z-]+)\.sh/)?.[1])
        .filter(Boolean)
        .sort(),
  };
  return helpers;
}

describe("a pinned card across a restart of the window", { timeout: 120000 }, () => {
  let app;
  let scratch;
  const page = pageHelpers(() => app.driver);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-pin-"));
    const projects = ["north", "east", "south"].map((id) => {
      mkdirSync(join(scratch, id));
      return project(id, join(scratch, id));
    });
    app = await startWindow({ config: { ...DEFAULT_DOCUMENT, projects } });
    await waitFor(async () => (await page.cardTitles()).length === 3, 30000, "the stored projects as cards");
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("puts the card pinned through its menu first, with its mark, and stores it", async () => {
    assert.deepEqual(await page.cardTitles(), ["north", "east", "south"]);
    assert.deepEqual(await page.pinnedTitles(), []);
    await page.card("south").findElement(By.css('button[aria-label="更多操作"]')).click();
    await page.click(page.menuItem("固定到顶部"), "the pin entry of the card menu");
    await waitFor(async () => (await page.cardTitles()).join() === "south,north,east", 10000, "the pinned card first");
    assert.deepEqual(await page.pinnedTitles(), ["south"]);
    const stored = JSON.parse(readFileSync(configPath(app), "utf8"));
    assert.deepEqual(
      stored.projects.map((entry) => [entry.id, entry.pinned === true]),
      [
        ["north", false],
        ["east", false],
        ["south", true],
      ],
    );
  });

  it("shows it first with its mark in a new window on the same home, and offers to unpin it", async () => {
    const home = app.home;
    await stopWindow(app, { keepHome: true });
    app = undefined;
    app = await startWindow({ home });
    await waitFor(async () => (await page.cardTitles()).length === 3, 30000, "the cards of the new window");
    assert.deepEqual(await page.cardTitles(), ["south", "north", "east"]);
    assert.deepEqual(await page.pinnedTitles(), ["south"]);

    await page.card("south").findElement(By.css('button[aria-label="更多操作"]')).click();
    await page.click(page.menuItem("取消固定"), "the unpin entry of the card menu");
    await waitFor(async () => (await page.cardTitles()).join() === "north,east,south", 10000, "the stored order again");
    assert.deepEqual(await page.pinnedTitles(), []);
    assert.equal(JSON.parse(readFileSync(configPath(app), "utf8")).projects.some((entry) => "pinned" in entry), false);
  });
});

describe("sorting, a new project folder and the keyboard on one board", { timeout: 150000 }, () => {
  let app;
  let driver;
  let scratch;
  let tools;
  let templates;
  const page = pageHelpers(() => driver);
  const folders = {};

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-daily-"));
    tools = fakeTools(scratch);
    for (const id of ["alpha", "beta", "gamma", "delta"]) {
      folders[id] = join(scratch, id);
      mkdirSync(folders[id]);
    }
    // Two templates, so the one chosen is the one copied.
    templates = join(scratch, "templates");
    mkdirSync(join(templates, "web-starter", "src"), { recursive: true });
    writeFileSync(join(templates, "web-starter", "README.md"), "# A web starter\n");
    writeFileSync(join(templates, "web-starter", "src", "index.js"), "console.log('hello');\n");
    mkdirSync(join(templates, "cli-starter"));
    writeFileSync(join(templates, "cli-starter", "main.py"), "print('cli')\n");

    // A Git identity in the window's home, which the first commit needs.
    const { home } = scratchHome("orvik-window-daily-");
    writeFileSync(join(home, ".gitconfig"), "[user]\n\tname = Daily Tester\n\temail = daily@example.org\n");
    // A templates folder in the home, for a setting written as "~/…".
    mkdirSync(join(home, "my-templates", "home-starter"), { recursive: true });
    writeFileSync(join(home, "my-templates", "home-starter", "notes.txt"), "from the home\n");
    const config = {
      ...DEFAULT_DOCUMENT,
      projects: ["alpha", "beta", "gamma", "delta"].map((id) => project(id, folders[id])),
      projectTemplatesFolder: templates,
    };
    app = await startWindow({ config, home, env: { PATH: `${tools.bin}:${process.env.PATH}` } });
    driver = app.driver;
    await waitFor(async () => (await page.cardTitles()).length === 4, 30000, "the stored projects as cards");
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const sortLabel = () => page.inPage(() => document.querySelector('[data-testid="sort-order"]')?.textContent ?? "");
  async function chooseSort(label) {
    await page.click(By.css('[data-testid="sort-order"]'), "the sort control");
    await page.click(page.radioItem(label), `the sort order ${label}`);
    await waitFor(async () => (await sortLabel()) === label, 10000, `the sort control showing ${label}`);
  }
  async function launchFromCard(title) {
    const before = recorded(tools.records, "terminal-", ".script").length;
    await page.card(title).findElement(By.xpath('.//button[normalize-space()="Start"]')).click();
    await waitFor(() => recorded(tools.records, "terminal-", ".script").length === before + 1, 10000, `the launch of ${title}`);
  }

  it("orders by recently used after two launches through the card buttons, and keeps the order over a reload", async () => {
    assert.deepEqual(await page.cardTitles(), ["alpha", "beta", "gamma", "delta"]);
    assert.equal(await sortLabel(), "手动");
    await launchFromCard("gamma");
    await page.waitForToast("已启动: Start");
    // The activity of the first launch is in before the second: their times differ.
    const activityFile = join(app.home, ".local", "state", "app.orvik.launcher", "activity.json");
    await waitFor(() => JSON.parse(readFileSync(activityFile, "utf8")).projects?.gamma?.launches === 1, 10000, "the first launch noted in the activity file");
    await launchFromCard("beta");
    // The terminal runs the script a moment after the launch wrote it.
    await waitFor(() => page.launchedCommands(tools.records).join() === "beta,gamma", 10000, "both launches run by the terminal");
    // The manual order does not follow use.
    assert.deepEqual(await page.cardTitles(), ["alpha", "beta", "gamma", "delta"]);

    await chooseSort("最近使用");
    await waitFor(async () => (await page.cardTitles()).join() === "beta,gamma,alpha,delta", 10000, "the most recent launch first");

    await driver.navigate().refresh();
    await waitFor(async () => (await page.cardTitles()).length === 4, 30000, "the board after the reload");
    assert.equal(await sortLabel(), "最近使用");
    assert.deepEqual(await page.cardTitles(), ["beta", "gamma", "alpha", "delta"]);

    await chooseSort("手动");
    await waitFor(async () => (await page.cardTitles()).join() === "alpha,beta,gamma,delta", 10000, "the stored order again");
  });

  it("launches the default preset of a card reached with the arrow keys and Enter", async () => {
    const keys = (...sequence) => driver.actions({ async: true }).sendKeys(...sequence).perform();
    const focused = () => page.inPage(() => document.activeElement?.closest("[data-board-item]")?.getAttribute("aria-label") ?? null);
    const focusedIsCard = () => page.inPage(() => document.activeElement?.matches("article[data-board-item]") === true);
    const launchedBefore = page.launchedCommands(tools.records);

    // "/" goes to the search; Tab leaves it through the toolbar for the board's one tab stop.
    await keys("/");
    await waitFor(() => page.inPage(() => document.activeElement?.matches("[data-board-search]") === true), 10000, "the search focused by /");
    await waitFor(async () => {
      if (await focusedIsCard()) return true;
      await keys(Key.TAB);
      return false;
    }, 10000, "a card reached with Tab", 50);
    assert.equal(await focused(), "alpha");

    await keys(Key.ARROW_RIGHT, Key.ARROW_RIGHT);
    await waitFor(async () => (await focused()) === "gamma", 10000, "the focus two cards on");
    await keys(Key.ARROW_LEFT);
    await waitFor(async () => (await focused()) === "beta", 10000, "the focus one card back");
    assert.equal(await focusedIsCard(), true);
    // The ring is drawn for keyboard focus.
    assert.equal(await page.inPage(() => document.activeElement.matches(":focus-visible")), true);

    await keys(Key.ENTER);
    await waitFor(() => page.launchedCommands(tools.records).length === launchedBefore.length + 1, 10000, "the launch by Enter");
    assert.deepEqual(page.launchedCommands(tools.records), [...launchedBefore, "beta"].sort());
    const scripts = recorded(tools.records, "terminal-", ".script").filter((script) => script.includes("./beta.sh"));
    assert.ok(scripts.every((script) => script.includes(folders.beta)), scripts.join("\n---\n"));

    // Space opens the card's menu; Escape closes it and the card has the focus again.
    await keys(" ");
    await waitFor(async () => (await driver.findElements(By.css('[role="menuitem"]'))).length > 0, 10000, "the card's menu by Space");
    await keys(Key.ESCAPE);
    await waitFor(async () => (await driver.findElements(By.css('[role="menuitem"]'))).length === 0, 10000, "the menu closed by Escape");
    await waitFor(async () => (await focusedIsCard()) && (await focused()) === "beta", 10000, "the focus back on the card");

    // Delete asks; once accepted the card goes and the one after it takes the focus.
    // The key's action ends only once the box is answered.
    const pressed = keys(Key.DELETE);
    const question = await driver.wait(until.alertIsPresent(), 5000, "the confirmation box");
    await question.accept();
    await pressed;
    await waitFor(async () => !(await page.cardTitles()).includes("beta"), 10000, "the card deleted by its key");
    await waitFor(async () => (await focusedIsCard()) && (await focused()) === "gamma", 10000, "the focus on the next card");
    await keys(Key.ARROW_LEFT);
    await waitFor(async () => (await focused()) === "alpha", 10000, "the arrows going on from there");
  });

  // Opens the new-folder dialog from the header, with `name` in `scratch`, and answers the
  // templates it offers after "no template".
  async function newFolderDialog(name) {
    await page.click(By.css('button[aria-label="更多新建方式"]'), "the new project options");
    await page.click(page.menuItem("新建项目文件夹…"), "the new project folder entry");
    const dialog = await waitFor(async () => (await driver.findElements(By.css('[data-testid="new-folder-dialog"]')))[0], 10000, "the new folder dialog");
    const [parentField, nameField] = await dialog.findElements(By.css('input:not([type="checkbox"])'));
    // The parent starts at the last one used or the home folder; the new folder goes beside the
    // other projects.
    await parentField.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await parentField.sendKeys(scratch);
    assert.equal(await parentField.getAttribute("value"), scratch);
    await nameField.sendKeys(name);
    await dialog.findElement(By.css('button[role="combobox"]')).click();
    const offered = await waitFor(async () => {
      const options = await page.inPage(() => [...document.querySelectorAll('[role="option"]')].map((option) => option.textContent));
      return options.length > 1 ? options : undefined;
    }, 10000, "the templates offered");
    assert.equal(offered[0], "不使用模板");
    // Picks a template; the dialog takes the pointer again once the list has closed.
    const chooseTemplate = async (template) => {
      await page.click(page.option(template), `the template ${template}`);
      await waitFor(async () => (await driver.findElements(By.css('[role="listbox"]'))).length === 0, 10000, "the template list closing");
    };
    return { dialog, templates: offered.slice(1), chooseTemplate };
  }

  it("makes a new project folder from a template with a Git repository, and adds its card", async () => {
    const { dialog, templates: offered, chooseTemplate } = await newFolderDialog("fresh-app");
    assert.deepEqual(offered, ["cli-starter", "web-starter"]);
    await chooseTemplate("web-starter");
    const git = dialog.findElement(By.xpath('.//label[.//*[normalize-space()="初始化 Git 仓库"]]//input[@type="checkbox"]'));
    if (!(await git.isSelected())) await git.click();
    assert.equal(await git.isSelected(), true);
    await dialog.findElement(By.xpath('.//button[normalize-space()="创建"]')).click();

    await page.waitForToast("已创建项目文件夹: fresh-app");
    await waitFor(async () => (await page.cardTitles()).includes("fresh-app"), 10000, "the new folder's card");
    // The project dialog opens on the new card, to name its presets.
    const projectDialog = await waitFor(async () => (await driver.findElements(By.css('[data-testid="project-dialog"]')))[0], 10000, "the project dialog");
    assert.equal(await projectDialog.findElement(By.css('input[placeholder="例如：ComfyUI"]')).getAttribute("value"), "fresh-app");
    assert.equal(await projectDialog.findElement(By.css('input[placeholder="/path/to/project"]')).getAttribute("value"), join(scratch, "fresh-app"));
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, 10000, "the dialogs closed");

    const folder = join(scratch, "fresh-app");
    const stored = JSON.parse(readFileSync(configPath(app), "utf8")).projects.find((entry) => entry.title === "fresh-app");
    assert.equal(stored?.path, folder);

    // The template's files are copies: their own regular files, with the template's text.
    const files = readdirSync(folder, { recursive: true }).filter((entry) => !entry.startsWith(".git")).sort();
    assert.deepEqual(files, ["README.md", "src", join("src", "index.js")]);
    for (const file of ["README.md", join("src", "index.js")]) {
      const copy = lstatSync(join(folder, file));
      const original = lstatSync(join(templates, "web-starter", file));
      assert.equal(copy.isFile() && !copy.isSymbolicLink(), true, file);
      assert.notEqual(copy.ino, original.ino, file);
      assert.equal(readFileSync(join(folder, file), "utf8"), readFileSync(join(templates, "web-starter", file), "utf8"));
    }
    assert.equal(readdirSync(join(templates, "web-starter")).sort().join(), "README.md,src");

    // A repository of its own, with one commit by the home's identity.
    const gitIn = (...args) => execFileSync("git", ["-C", folder, ...args], { encoding: "utf8", timeout: 10000 }).trim();
    assert.equal(gitIn("rev-parse", "--show-toplevel"), folder);
    assert.equal(gitIn("log", "--oneline").split("\n").length, 1);
    assert.equal(gitIn("log", "-1", "--format=%an <%ae>"), "Daily Tester <daily@example.org>");
  });

  it("copies a template from a templates folder set as ~/… in the settings", async () => {
    await page.click(By.css('button[aria-label="设置"]'), "the settings button");
    const field = await waitFor(async () => (await driver.findElements(By.id("project-templates-folder")))[0], 10000, "the templates folder field");
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await field.sendKeys("~/my-templates");
    await page.click(By.xpath('//*[@role="dialog"]//button[normalize-space()="应用修改"]'), "Apply Changes");
    await waitFor(() => JSON.parse(readFileSync(configPath(app), "utf8")).projectTemplatesFolder === "~/my-templates", 10000, "the setting stored");
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, 10000, "the settings closed");

    const { dialog, templates: offered, chooseTemplate } = await newFolderDialog("from-home");
    assert.deepEqual(offered, ["home-starter"]);
    await chooseTemplate("home-starter");
    await dialog.findElement(By.xpath('.//button[normalize-space()="创建"]')).click();
    await page.waitForToast("已创建项目文件夹: from-home");
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="project-dialog"]'))).length === 1, 10000, "the project dialog");
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, 10000, "the dialogs closed");
    assert.equal(readFileSync(join(scratch, "from-home", "notes.txt"), "utf8"), "from the home\n");
  });
});
