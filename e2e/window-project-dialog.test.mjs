// The project dialog in the real window: creating a card with typed fields, a
// folder from the native picker, a category, an extra launch command and a
// custom colour typed as hex; editing a card the dialog has no field for all
// of (its url); deleting through the web view's confirmation box; and a
// refused save that writes nothing. Every outcome is read back from orvik.json.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { answerFolderPicker, configPath, dialogShown, startWindow, stopWindow, typeKeys } from "./harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "./processes.mjs";

const { By, Key, until } = webdriver;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// A card made before this program knew icon colours by name, with a web
// address the dialog shows no field for.
const LEGACY = {
  id: "legacy",
  title: "Legacy",
  description: "",
  path: "/srv/legacy",
  url: "https://legacy.example/app",
  icon: null,
  iconColor: "bg-emerald-500",
  editorId: null,
  categoryId: "category-1",
  presets: [],
  defaultPresetId: null,
};

const START_CONFIG = {
  ...DEFAULT_DOCUMENT,
  categories: [...DEFAULT_DOCUMENT.categories, { id: "work", name: "Work" }],
  projects: [LEGACY],
};

describe("the project dialog in the real window", { timeout: 300000 }, () => {
  let app;
  let driver;
  let scratch;

  const stored = () => JSON.parse(readFileSync(configPath(app), "utf8"));
  const storedProject = (title) => stored().projects.find((project) => project.title === title);
  const inDialog = (xpath) => driver.findElement(By.xpath(`//*[@data-testid='project-dialog']${xpath}`));
  const button = (name) => inDialog(`//button[normalize-space()='${name}' or @aria-label='${name}']`);
  // Fields are found by their visible label, as the user finds them.
  const field = (label) => inDialog(`//*[@id=//label[normalize-space()='${label}']/@for]`);
  const dialogOpen = () => driver.executeScript(() => document.querySelector("[data-testid=project-dialog]") !== null);
  const waitClosed = () => driver.wait(async () => !(await dialogOpen()), 10000, "the dialog closing");

  async function openCreate() {
    await driver.findElement(By.xpath("//button[normalize-space()='新建项目']")).click();
    await driver.wait(dialogOpen, 10000, "the dialog opening");
  }

  async function openEdit(title) {
    await driver.findElement(By.css(`article[aria-label='${title}'] button[aria-label='编辑项目']`)).click();
    await driver.wait(dialogOpen, 10000, "the dialog opening");
  }

  async function choose(label, option) {
    await field(label).click();
    const entry = await driver.wait(until.elementLocated(By.xpath(`//*[@role='option'][normalize-space()='${option}']`)), 5000);
    await entry.click();
    // The drop-down's text sits in a span WebKitWebDriver reports as empty; read it from the page.
    const shown = () => driver.executeScript((element) => element.textContent, field(label));
    await driver.wait(async () => (await shown()) === option, 5000, `${label} showing ${option}`);
  }

  const toastShown = (text) =>
    driver.wait(until.elementLocated(By.xpath(`//li[@data-sonner-toast][contains(normalize-space(), '${text}')]`)), 5000, `toast ${text}`);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-dialog-"));
    app = await startWindow({ config: START_CONFIG });
    driver = app.driver;
    await driver.wait(
      () => driver.executeScript(() => document.querySelector("article[aria-label='Legacy']") !== null),
      30000,
      "the board showing the stored card",
    );
  });

  // A failed step leaves the dialog open; the next test starts from the board.
  afterEach(async () => {
    for (let attempt = 0; attempt < 4 && (await dialogOpen()); attempt++) {
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.sleep(200);
    }
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("creates a card from typed fields, a category, an extra command and a hex colour", async () => {
    const folder = join(scratch, "typed project");
    mkdirSync(folder);
    await openCreate();
    await field("项目标题").sendKeys("E2E 项目");
    await field("项目简介").sendKeys("Made by the window test");
    await field("项目路径").sendKeys(folder);
    await choose("项目分类", "Work");

    await button("添加").click();
    const row = await inDialog("//*[@data-testid='preset-row']");
    const [name, command] = await row.findElements(By.css("input"));
    await name.sendKeys("Dev");
    await command.sendKeys("pnpm dev --port 3000");

    await button("自定义图标背景色").click();
    const hex = await driver.wait(until.elementLocated(By.css("[data-testid=color-popover] input[aria-label='HEX 颜色']")), 5000);
    await driver.executeScript((element) => element.select(), hex);
    await hex.sendKeys("00ff00");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(
      async () => (await button("选择项目图标").getAttribute("data-icon-color")) === "#00ff00",
      5000,
      "the icon button taking the typed colour",
    );

    await button("保存").click();
    await waitClosed();
    const project = storedProject("E2E 项目");
    assert.ok(project, "the card is stored");
    const [start, dev] = project.presets;
    assert.deepEqual(project, {
      id: project.id,
      title: "E2E 项目",
      description: "Made by the window test",
      path: folder,
      url: "",
      icon: "bot",
      iconColor: "#00ff00",
      editorId: null,
      categoryId: "work",
      presets: [
        { id: start.id, name: "Start", command: "./start.sh" },
        { id: dev.id, name: "Dev", command: "pnpm dev --port 3000" },
      ],
      defaultPresetId: start.id,
    });
    for (const id of [project.id, start.id, dev.id]) assert.match(id, UUID);
    assert.deepEqual(
      stored().projects.map((entry) => entry.title),
      ["Legacy", "E2E 项目"],
    );
    await driver.findElement(By.css("article[aria-label='E2E 项目']"));
  });

  it("takes the path from the native folder picker and leaves the title alone", async () => {
    const folder = join(scratch, "picked");
    mkdirSync(folder);
    await openCreate();
    await field("项目标题").sendKeys("Picked");
    await field("项目路径").sendKeys("/typed/first");

    // Cancelling the picker changes nothing.
    await button("浏览").click();
    await waitFor(() => dialogShown(app.xvfb.display), 15000, "the folder picker");
    typeKeys(app.xvfb.display, "Escape");
    await waitFor(() => !dialogShown(app.xvfb.display), 15000, "the folder picker closing");
    assert.equal(await field("项目路径").getAttribute("value"), "/typed/first");

    await button("浏览").click();
    await answerFolderPicker(app.xvfb.display, folder, async () => (await field("项目路径").getAttribute("value")) === folder);
    assert.equal(await field("项目标题").getAttribute("value"), "Picked");

    await button("保存").click();
    await waitClosed();
    assert.equal(storedProject("Picked").path, folder);
  });

  it("edits a card and keeps its url, turning its legacy colour into the palette's", async () => {
    await openEdit("Legacy");
    assert.equal(await button("选择绿色背景色").getAttribute("aria-pressed"), "true");
    await field("项目简介").sendKeys("edited");
    await button("保存").click();
    await waitClosed();
    const project = storedProject("Legacy");
    const [start] = project.presets;
    assert.deepEqual(project, {
      ...LEGACY,
      description: "edited",
      icon: "bot",
      iconColor: "green",
      presets: [{ id: start.id, name: "Start", command: "./start.sh" }],
      defaultPresetId: start.id,
    });
  });

  it("refuses a blank title with its toast and writes nothing", async () => {
    const before = statSync(configPath(app)).mtimeMs;
    const text = readFileSync(configPath(app), "utf8");
    await openCreate();
    await field("项目标题").sendKeys("   ");
    await field("项目路径").sendKeys("/somewhere");
    await button("保存").click();
    await toastShown("项目标题不能为空");
    assert.equal(await dialogOpen(), true);
    assert.equal(readFileSync(configPath(app), "utf8"), text);
    assert.equal(statSync(configPath(app)).mtimeMs, before);
    await button("取消").click();
    await waitClosed();
  });

  it("deletes a card only when the confirmation box is accepted", async () => {
    await openEdit("E2E 项目");
    await button("删除").click();
    let alert = await driver.wait(until.alertIsPresent(), 5000, "the confirmation box");
    assert.equal(await alert.getText(), "确定删除此项目？");
    await alert.dismiss();
    assert.equal(await dialogOpen(), true);
    assert.ok(storedProject("E2E 项目"), "dismissing keeps the card");

    await button("删除").click();
    alert = await driver.wait(until.alertIsPresent(), 5000, "the confirmation box");
    await alert.accept();
    await waitClosed();
    await toastShown("项目已删除");
    assert.deepEqual(
      stored().projects.map((entry) => entry.title),
      ["Legacy", "Picked"],
    );
  });
});
