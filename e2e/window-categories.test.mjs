// Categories and dragging in the real window, with real pointer input
// (WebDriver actions: press, move in steps, release): reordering cards and
// categories, filing cards by dropping them on sidebar rows, clicks that stay
// clicks, and the category context menu with its dialogs. Every change is
// checked in orvik.json.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { configPath, startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "./processes.mjs";

const { By, Key } = webdriver;

// Real folders, so no card is marked as missing its folder.
const folders = mkdtempSync(join(tmpdir(), "orvik-e2e-categories-"));
for (const id of ["a", "b", "c", "d"]) mkdirSync(join(folders, id));

const project = (id, categoryId) => ({
  id,
  title: `card-${id}`,
  description: `Project ${id}`,
  path: join(folders, id),
  url: "",
  icon: "bot",
  iconColor: "blue",
  editorId: null,
  categoryId,
  presets: [{ id: `start-${id}`, name: "Start", command: "./start.sh" }],
  defaultPresetId: `start-${id}`,
});

describe("categories and dragging in the real window", { timeout: 300000 }, () => {
  let app;
  let driver;

  const stored = () => JSON.parse(readFileSync(configPath(app), "utf8"));
  const storedWhen = (check, what) =>
    waitFor(() => {
      try {
        const document = stored();
        return check(document) ? document : undefined;
      } catch {
        return undefined;
      }
    }, 10000, what);
  const cardTitles = () =>
    driver.executeScript(() => [...document.querySelectorAll("article")].map((article) => article.getAttribute("aria-label")));
  const card = (title) => driver.findElement(By.css(`article[aria-label="${title}"]`));
  const sidebarRow = (label) => driver.findElement(By.xpath(`//nav//button[starts-with(normalize-space(), "${label}")]`));
  const sidebarLabels = () =>
    driver.executeScript(() => [...document.querySelectorAll("nav button")].map((row) => row.querySelector("span").textContent));
  const toasts = () => driver.executeScript(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent));

  // The centre of an element in viewport coordinates, taken before a drag
  // starts: once it starts, neighbours shift to show where the dragged one
  // would land, and a target's current centre is no longer where it was.
  async function centre(element) {
    const { x, y, width, height } = await element.getRect();
    return { x: Math.round(x + width / 2), y: Math.round(y + height / 2) };
  }

  // Press on `from`, move to `to` in steps past the 6 px threshold,
  // optionally stop for a look before letting go.
  async function drag(from, to, { beforeRelease } = {}) {
    // Positions are read once the page has settled from the previous change
    // (a saved order is shown a moment after the drop).
    const settled = async () => {
      const first = [await centre(from), await centre(to)];
      await new Promise((done) => setTimeout(done, 150));
      const second = [await centre(from), await centre(to)];
      return JSON.stringify(first) === JSON.stringify(second) ? second : undefined;
    };
    const [start, end] = await waitFor(settled, 10000, "the page settling before a drag");
    const at = (point, dx = 0, dy = 0) => ({ origin: "viewport", x: point.x + dx, y: point.y + dy });
    await driver
      .actions({ async: true })
      .move(at(start))
      .press()
      .move({ ...at(start, 4, 4), duration: 50 })
      .move({ ...at(start, 12, 12), duration: 50 })
      .move({ ...at(end, 0, -2), duration: 250 })
      .move({ ...at(end), duration: 50 })
      .perform();
    if (beforeRelease) await beforeRelease();
    await driver.actions({ async: true }).release().perform();
  }

  // A picture of the screen mid-drag, when ORVIK_SHOTS names a folder.
  async function screenshot(name) {
    const folder = process.env.ORVIK_SHOTS;
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    // The web view's own picture of the page: the screen of the X server can lag behind a
    // drag that is still held.
    writeFileSync(`${folder}/${name}.png`, Buffer.from(await driver.takeScreenshot(), "base64"));
  }

  before(async () => {
    const config = {
      ...DEFAULT_DOCUMENT,
      categories: [
        { id: "category-1", name: "分类 1" },
        { id: "work", name: "Work" },
        { id: "play", name: "Play" },
      ],
      projects: [project("a", "work"), project("b", "work"), project("c", null), project("d", "play")],
    };
    app = await startWindow({ config });
    driver = app.driver;
    await waitFor(async () => (await cardTitles()).length === 4, 30000, "the cards");
  });

  after(async () => {
    if (app) await stopWindow(app);
    rmSync(folders, { recursive: true, force: true });
  });

  it("keeps a click a click when the pointer moves less than 6 px", async () => {
    const button = card("card-c").findElement(By.css('button[aria-label="用编辑器打开"]'));
    await driver.actions({ async: true }).move({ origin: button }).press().move({ origin: button, x: 3, y: 2, duration: 50 }).release().perform();
    await waitFor(async () => (await toasts()).some((text) => text.includes("未配置编辑器")), 10000, "the editor toast");
    assert.deepEqual(stored().projects.map((entry) => entry.id), ["a", "b", "c", "d"]);
  });

  it("reorders the cards when one is dropped on another", async () => {
    await drag(card("card-a"), card("card-c"), {
      beforeRelease: async () => {
        await screenshot("drag-card-over-card");
        // While dragging, the preview follows the pointer and the card waits, faded, in its place.
        const faded = await driver.executeScript(() => getComputedStyle(document.querySelector('article[aria-label="card-a"]').parentElement).opacity);
        assert.equal(faded, "0.5");
      },
    });
    const document = await storedWhen((config) => config.projects[2].id === "a", "the new order stored");
    assert.deepEqual(document.projects.map((entry) => entry.id), ["b", "c", "a", "d"]);
    await waitFor(async () => (await cardTitles()).join() === "card-b,card-c,card-a,card-d", 10000, "the new order shown");
  });

  it("files a card into a category and out of every category by dropping it on sidebar rows", async () => {
    await drag(card("card-c"), sidebarRow("Play"), {
      beforeRelease: async () => {
        const highlighted = await sidebarRow("Play").getAttribute("data-drop-target");
        assert.equal(highlighted, "true");
        await screenshot("drag-card-over-category");
      },
    });
    await storedWhen((config) => config.projects.find((entry) => entry.id === "c").categoryId === "play", "c filed into Play");
    await drag(card("card-a"), sidebarRow("未分类"));
    const document = await storedWhen((config) => config.projects.find((entry) => entry.id === "a").categoryId === null, "a uncategorised");
    assert.deepEqual(document.projects.map((entry) => [entry.id, entry.categoryId]), [
      ["b", "work"],
      ["c", "play"],
      ["a", null],
      ["d", "play"],
    ]);
  });

  it("reorders the categories when the third is dropped on the first", async () => {
    await drag(sidebarRow("Play"), sidebarRow("分类 1"));
    const document = await storedWhen((config) => config.categories[0].id === "play", "the categories reordered");
    assert.deepEqual(document.categories.map((category) => category.id), ["play", "category-1", "work"]);
    await waitFor(async () => (await sidebarLabels()).slice(1, 4).join() === "Play,分类 1,Work", 10000, "the sidebar reordered");
  });

  it("creates, renames and deletes a category from the context menu", async () => {
    // A right click: the real pointer goes to the spot, the page gets the contextmenu event there.
    const openMenuAt = async (element, x, y) => {
      await driver.actions({ async: true }).move({ origin: element, x, y }).perform();
      await driver.executeScript(
        (element, x, y) => {
          const box = element.getBoundingClientRect();
          const clientX = box.left + box.width / 2 + x;
          const clientY = box.top + box.height / 2 + y;
          const target = document.elementFromPoint(clientX, clientY);
          target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX, clientY, button: 2 }));
        },
        element,
        x,
        y,
      );
    };
    const menuItem = (text) => waitFor(async () => (await driver.findElements(By.xpath(`//*[@role="menuitem"][normalize-space()="${text}"]`)))[0], 10000, text);

    const nav = driver.findElement(By.css("nav"));
    const navBox = await nav.getRect();
    await openMenuAt(nav, 0, Math.floor(navBox.height / 2) - 20);
    await (await menuItem("新增分类")).click();
    const field = await waitFor(async () => (await driver.findElements(By.css('[role="dialog"] input')))[0], 10000, "the name field");
    assert.equal(await field.getAttribute("value"), "分类 4");
    await field.sendKeys("Side projects", Key.ENTER);
    let document = await storedWhen((config) => config.categories.length === 4, "the new category");
    const created = document.categories[3];
    assert.equal(created.name, "Side projects");
    await waitFor(async () => (await driver.executeScript(() => document.querySelector("h1").textContent)) === "Side projects", 10000, "the new category selected");

    await openMenuAt(sidebarRow("Side projects"), 0, 0);
    await (await menuItem("重命名")).click();
    const rename = await waitFor(async () => (await driver.findElements(By.css('[role="dialog"] input')))[0], 10000, "the rename field");
    assert.equal(await rename.getAttribute("value"), "Side projects");
    await rename.sendKeys("Weekend", Key.ENTER);
    await storedWhen((config) => config.categories[3]?.name === "Weekend", "the renamed category");

    // Deleting Play keeps its two projects, now without a category.
    await openMenuAt(sidebarRow("Play"), 0, 0);
    await (await menuItem("删除")).click();
    await (await waitFor(async () => (await driver.findElements(By.xpath('//*[@role="dialog"]//button[normalize-space()="删除"]')))[0], 10000, "delete")).click();
    document = await storedWhen((config) => !config.categories.some((category) => category.id === "play"), "Play deleted");
    assert.deepEqual(document.categories.map((category) => category.name), ["分类 1", "Work", "Weekend"]);
    assert.deepEqual(document.projects.map((entry) => [entry.id, entry.categoryId]), [
      ["b", "work"],
      ["c", null],
      ["a", null],
      ["d", null],
    ]);
  });
});
