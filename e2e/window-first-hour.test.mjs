// What a new user met in their first hour, in the real window with real
// pointer and keyboard input: the list view keeps its rows while a search, a
// category switch or an agent's delete takes rows away; a render error stays
// inside the board and Reload brings it back; a folder deleted while the
// window is open starts no terminal and no editor; a relative path is refused
// by the agent tools and by the project dialog.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import webdriver from "selenium-webdriver";

import { fakeTools, recorded } from "./fake-tools.mjs";
import { startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, waitFor, withTimeout } from "./processes.mjs";

const { By, Key } = webdriver;

function project(id, title, path, categoryId = null) {
  const start = { id: `${id}-start`, name: "Start", command: "./start.sh" };
  return { id, title, description: "", path, url: "", icon: "bot", iconColor: "blue", editorId: null, categoryId, presets: [start], defaultPresetId: start.id };
}

describe("what a new user met in the first hour", { timeout: 300000 }, () => {
  let app;
  let driver;
  let scratch;
  let tools;
  let agent;
  const folders = {};

  const inPage = (script, ...args) => driver.executeScript(script, ...args);
  const heading = () => inPage(() => document.querySelector("h1")?.textContent ?? "");
  const listRows = () =>
    inPage(() => [...document.querySelectorAll('[role="table"] [data-project-id]')].map((row) => row.getAttribute("aria-label")));
  const cardTitles = () => inPage(() => [...document.querySelectorAll("article")].map((card) => card.getAttribute("aria-label")));
  const toasts = () => inPage(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent));
  const waitForToast = (text) => waitFor(async () => (await toasts()).some((shown) => shown.includes(text)), 10000, `toast ${text}`);
  const search = () => driver.findElement(By.css('input[type="search"]'));
  const sidebarRow = (name) => driver.findElement(By.xpath(`//nav//button[starts-with(normalize-space(), ${JSON.stringify(name)})]`));
  async function click(locator, what) {
    const element = await waitFor(async () => (await driver.findElements(locator))[0], 10000, what);
    await element.click();
  }

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-first-hour-"));
    tools = fakeTools(scratch);
    for (const name of ["api", "app", "docs", "doomed"]) {
      folders[name] = join(scratch, name);
      mkdirSync(folders[name]);
    }
    const config = {
      ...DEFAULT_DOCUMENT,
      categories: [
        { id: "category-1", name: "分类 1" },
        { id: "web", name: "Web" },
      ],
      projects: [
        project("api", "api", folders.api, "web"),
        project("app", "app", folders.app, "web"),
        project("docs", "docs", folders.docs),
        project("doomed", "doomed", folders.doomed),
      ],
      editors: [{ id: "fake", name: "Fake Editor", command: "fake-editor", args: ["{path}"] }],
      defaultEditorId: "fake",
    };
    app = await startWindow({ config, env: { PATH: `${tools.bin}:${process.env.PATH}` } });
    driver = app.driver;
    await waitFor(async () => (await cardTitles()).length === 4, 30000, "the stored projects as cards");
    const url = await driver.executeAsyncScript(function (done) {
      window.__ORVIK__.invoke("get_mcp_status").then((status) => done(status.url), (error) => done(String(error)));
    });
    agent = new Client({ name: "orvik-first-hour-test", version: "1.0.0" });
    await withTimeout(agent.connect(new StreamableHTTPClientTransport(new URL(url))), 15000, "MCP connect");
  });

  after(async () => {
    await agent?.close().catch(() => {});
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("keeps the list view whole while a search, a category switch and an agent's delete take rows away", async () => {
    await click(By.css('button[aria-label="列表视图"]'), "the list view button");
    await waitFor(async () => (await listRows()).length === 4, 10000, "four rows");
    // A search that hides some projects. Paths are searched too, and the scratch folder's name
    // is random, so a single letter could be in it and match every project: "/ap" is only in
    // the folders of api and app.
    await search().sendKeys("/ap");
    await waitFor(async () => (await listRows()).join() === "api,app", 10000, "the search narrowing the list");
    assert.equal(await heading(), "全部项目（2）");
    await search().sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await waitFor(async () => (await listRows()).length === 4, 10000, "the search cleared");

    await sidebarRow("Web").click();
    await waitFor(async () => (await listRows()).join() === "api,app", 10000, "the Web category in the list");
    assert.equal(await heading(), "Web（2）");

    const deleted = await withTimeout(agent.callTool({ name: "delete_project", arguments: { id: "app" } }), 15000, "delete_project");
    assert.notEqual(deleted.isError, true, JSON.stringify(deleted));
    await waitFor(async () => (await listRows()).join() === "api", 10000, "the agent's delete in the list");
    assert.equal(await heading(), "Web（1）");

    await sidebarRow("全部项目").click();
    await waitFor(async () => (await listRows()).length === 3, 10000, "all projects in the list");
  });

  it("remembers the list view when the window starts again", async () => {
    assert.equal(await inPage(() => window.localStorage.getItem("orvik:board-view")), "list");
    await driver.navigate().refresh();
    await waitFor(async () => (await listRows()).length === 3, 30000, "the list view after a reload");
    await click(By.css('button[aria-label="卡片视图"]'), "the card view button");
    await waitFor(async () => (await cardTitles()).length === 3, 10000, "the cards again");
  });

  it("keeps a render error inside the board, and Reload brings the board back", async () => {
    // A fault inside the board's rendering: the search filter throws on one search text.
    await inPage(() => {
      const real = String.prototype.toLowerCase;
      window.__realToLowerCase = real;
      String.prototype.toLowerCase = function () {
        if (String(this) === "zz") throw new Error("a fault planted by the test");
        return real.call(this);
      };
    });
    try {
      await search().sendKeys("zz");
      await waitFor(async () => (await inPage(() => document.querySelector('[role="alert"]')?.textContent ?? "")).includes("这部分界面出错了"), 10000, "the board's error message");
      // The message names the fault; the sidebar and the header are gone with the board,
      // but the window is alive: the dialogs below still open (see after Reload).
      assert.equal(await inPage(() => document.body.textContent.includes("a fault planted by the test")), true);
    } finally {
      await inPage(() => {
        String.prototype.toLowerCase = window.__realToLowerCase;
      });
    }
    await click(By.xpath('//*[@role="alert"]//button[normalize-space()="重新加载"]'), "the Reload button");
    await waitFor(async () => (await cardTitles()).length === 3, 10000, "the board again");
    await click(By.css('button[aria-label="设置"]'), "the settings button");
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 1, 10000, "the settings dialog");
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, 10000, "the dialog closing");
  });

  it("starts no terminal and no editor in a folder deleted while the window is open, and marks its card", async () => {
    rmSync(folders.doomed, { recursive: true, force: true });
    const card = driver.findElement(By.css('article[aria-label="doomed"]'));
    // Clicked before the board looked again: the core looks right before starting.
    await card.findElement(By.xpath('.//button[normalize-space()="Start"]')).click();
    await waitForToast("文件夹不存在");
    assert.equal((await toasts()).some((shown) => shown.includes("已启动")), false);
    await waitFor(
      async () => (await inPage(() => document.querySelector('article[aria-label="doomed"]')?.getAttribute("data-folder-missing"))) === "true",
      10000,
      "the card marked as missing",
    );
    assert.deepEqual(recorded(tools.records, "terminal-", ".args"), []);
    assert.deepEqual(recorded(tools.records, "editor-", ".args"), []);
  });

  it("refuses a relative path from an agent and in the project dialog", async () => {
    const created = await withTimeout(
      agent.callTool({ name: "create_project", arguments: { path: "relative/dir", title: "Nowhere" } }),
      15000,
      "create_project",
    );
    assert.equal(created.isError, true);
    assert.equal(created.content[0].text, "Project path must be absolute (start with / or ~/): relative/dir");

    await click(By.xpath('//main//button[normalize-space()="新建项目"]'), "the new project button");
    const dialog = await waitFor(async () => (await driver.findElements(By.css('[data-testid="project-dialog"]')))[0], 10000, "the project dialog");
    await dialog.findElement(By.css("input")).sendKeys("Nowhere");
    const path = await dialog.findElement(By.css('input[placeholder="/path/to/project"]'));
    await path.sendKeys("relative/dir");
    await dialog.findElement(By.xpath('.//button[normalize-space()="保存"]')).click();
    await waitForToast("项目路径必须是绝对路径");
    assert.equal((await cardTitles()).includes("Nowhere"), false);
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
  });
});

describe("a damaged configuration under an English locale", { timeout: 120000 }, () => {
  let app;
  let driver;

  before(async () => {
    app = await startWindow({ config: '{"projects": [', env: { LANG: "en_US.UTF-8", LC_ALL: "", LC_MESSAGES: "" } });
    driver = app.driver;
  });

  after(async () => {
    if (app) await stopWindow(app);
  });

  it("speaks English until the file can be read", async () => {
    const toasts = () => driver.executeScript(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent));
    await waitFor(async () => (await toasts()).some((text) => text.startsWith("Failed to load config: ")), 30000, "the English load failure");
    await waitFor(async () => (await driver.executeScript(() => document.querySelector("h1")?.textContent)) === "All Projects", 10000, "the English board");
    const han = await driver.executeScript(() => {
      // The reader's own description is the core's text; everything the page says is English.
      const text = document.body.innerText.replace(/Failed to load config: [^\n]*/g, "");
      return text.match(/[\u3400-\u9fff]+/g);
    });
    assert.equal(han, null);
  });
});
