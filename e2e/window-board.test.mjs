// The board in the real window: cards from the stored configuration and from
// an agent, search, the list view, the project actions with a recording fake
// terminal and a fake editor first on PATH, and a folder deleted behind its back. Clicks and typing go through
// WebKitWebDriver's pointer and keyboard input.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import webdriver from "selenium-webdriver";

import { clipboardText, startWindow, stopWindow, switchFocusAwayAndBack } from "./harness.mjs";
import { fakeTools, recorded } from "./fake-tools.mjs";
import { DEFAULT_DOCUMENT, waitFor, withTimeout } from "./processes.mjs";

const { By, Key } = webdriver;

describe("the board in the real window", { timeout: 240000 }, () => {
  let app;
  let driver;
  let scratch;
  let tools;
  const folders = {};

  // The text of an element as the page holds it (WebKitWebDriver's getText
  // answers "" on this page).
  const textOf = (element) => driver.executeScript((node) => node.textContent, element);
  const heading = () => textOf(driver.findElement(By.css("h1")));
  const card = (title) => driver.findElement(By.css(`article[aria-label="${title}"]`));
  const cardTitles = () =>
    driver.executeScript(() => [...document.querySelectorAll("article")].map((article) => article.getAttribute("aria-label")));
  const toasts = () =>
    driver.executeScript(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent));
  const waitForToast = (text) => waitFor(async () => (await toasts()).some((shown) => shown.includes(text)), 10000, `toast ${text}`);
  const menuItem = (text) =>
    waitFor(async () => {
      const items = await driver.findElements(By.xpath(`//*[@role="menuitem"][normalize-space()="${text}"]`));
      return items[0];
    }, 10000, `menu item ${text}`);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-board-"));
    tools = fakeTools(scratch);
    for (const name of ["alpha-service", "beta-notes", "gamma"]) {
      folders[name] = join(scratch, name);
      mkdirSync(folders[name]);
    }
    const start = { id: "start", name: "Start", command: "./start.sh" };
    const config = {
      ...DEFAULT_DOCUMENT,
      categories: [
        { id: "category-1", name: "分类 1" },
        { id: "web", name: "Web" },
      ],
      projects: [
        {
          id: "alpha",
          title: "alpha-service",
          description: "The API",
          path: folders["alpha-service"],
          url: "",
          icon: "server",
          iconColor: "green",
          editorId: null,
          categoryId: "web",
          presets: [start, { id: "test", name: "Test", command: "npm test -- --watch=false" }],
          defaultPresetId: "start",
        },
        {
          id: "beta",
          title: "beta-notes",
          description: "notes about things",
          path: folders["beta-notes"],
          url: "",
          icon: null,
          iconColor: null,
          editorId: null,
          categoryId: "category-1",
          presets: [start],
          defaultPresetId: "start",
        },
        {
          id: "gamma",
          title: "gamma",
          description: "",
          path: folders.gamma,
          url: "https://example.org",
          icon: "bot",
          iconColor: "blue",
          editorId: null,
          categoryId: null,
          presets: [],
          defaultPresetId: null,
        },
      ],
      editors: [{ id: "fake", name: "Fake Editor", command: "fake-editor", args: ["--wait", "{path}"] }],
      defaultEditorId: "fake",
    };
    app = await startWindow({ config, env: { PATH: `${tools.bin}:${process.env.PATH}` } });
    driver = app.driver;
    await waitFor(async () => (await cardTitles()).length === 3, 30000, "the stored projects as cards");
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("shows the stored projects in their categories", async () => {
    assert.deepEqual(await cardTitles(), ["alpha-service", "beta-notes", "gamma"]);
    assert.equal(await heading(), "全部项目（3）");
    await driver.findElement(By.xpath('//nav//button[starts-with(normalize-space(), "Web")]')).click();
    await waitFor(async () => (await cardTitles()).join() === "alpha-service", 10000, "the Web category");
    assert.equal(await heading(), "Web（1）");
    await driver.findElement(By.xpath('//nav//button[starts-with(normalize-space(), "全部项目")]')).click();
    await waitFor(async () => (await cardTitles()).length === 3, 10000, "all projects again");
  });

  it("narrows the cards as the search is typed, and lists rows in the list view", async () => {
    const search = driver.findElement(By.css('input[type="search"]'));
    await search.sendKeys("NOTES");
    await waitFor(async () => (await cardTitles()).join() === "beta-notes", 10000, "the search narrowing");
    await search.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await waitFor(async () => (await cardTitles()).length === 3, 10000, "the search cleared");

    await driver.findElement(By.css('button[aria-label="列表视图"]')).click();
    const rows = await waitFor(async () => {
      const labels = await driver.executeScript(() =>
        [...document.querySelectorAll('[role="table"] [data-project-id]')].map((row) => row.getAttribute("aria-label")),
      );
      return labels.length === 3 ? labels : undefined;
    }, 10000, "the list rows");
    assert.deepEqual(rows, ["alpha-service", "beta-notes", "gamma"]);
    assert.deepEqual(await cardTitles(), []);
    // Three rows fit: the list has nothing to scroll, so no scroll bar shows over the rows.
    const list = await driver.executeScript(() => {
      const scroller = document.querySelector('[data-scroll="list"]');
      return { scrollHeight: scroller.scrollHeight, clientHeight: scroller.clientHeight };
    });
    assert.equal(list.scrollHeight, list.clientHeight, JSON.stringify(list));
    await driver.findElement(By.css('button[aria-label="卡片视图"]')).click();
    await waitFor(async () => (await cardTitles()).length === 3, 10000, "the cards again");
  });

  it("launches the default preset in the terminal", async () => {
    await card("alpha-service").findElement(By.xpath('.//button[normalize-space()="Start"]')).click();
    await waitForToast("已启动: Start");
    const [script] = await waitFor(() => {
      const scripts = recorded(tools.records, "terminal-", ".script");
      return scripts.length === 1 ? scripts : undefined;
    }, 10000, "the fake terminal started");
    assert.ok(script.includes(folders["alpha-service"]), script);
    assert.ok(script.includes("./start.sh"), script);
    const [args] = recorded(tools.records, "terminal-", ".args");
    assert.equal(args.split("\n")[0], "-e");
  });

  it("launches another preset from the launch menu", async () => {
    await card("alpha-service").findElement(By.css('button[aria-label="选择启动命令"]')).click();
    // The menu offers every preset in the run panel and in a terminal; this one goes to the terminal.
    const inTerminal = await waitFor(
      async () => (await driver.findElements(By.xpath('//*[@role="group"][.//*[normalize-space()="在终端中运行"]]')))[0],
      10000,
      "the terminal group of the menu",
    );
    await inTerminal.findElement(By.xpath('.//*[@role="menuitem"][@aria-label="Test"]')).click();
    await waitForToast("已启动: Test");
    const scripts = await waitFor(() => {
      const found = recorded(tools.records, "terminal-", ".script");
      return found.length === 2 ? found : undefined;
    }, 10000, "the second launch");
    assert.ok(scripts.some((script) => script.includes("npm test -- --watch=false")));
  });

  it("opens the project in the editor", async () => {
    await card("beta-notes").findElement(By.css('button[aria-label="用编辑器打开"]')).click();
    await waitForToast("已打开: Fake Editor");
    const [args] = await waitFor(() => {
      const found = recorded(tools.records, "editor-", ".args");
      return found.length === 1 ? found : undefined;
    }, 10000, "the fake editor started");
    assert.equal(args, `--wait\n${folders["beta-notes"]}\n`);
  });

  it("copies the project path to the clipboard", async () => {
    await card("gamma").findElement(By.css('button[aria-label="更多操作"]')).click();
    await (await menuItem("复制项目路径")).click();
    await waitForToast("已复制");
    assert.equal(clipboardText(app.xvfb.display), folders.gamma);
  });

  it("shows a project an agent creates without any user action", async () => {
    const url = await driver.executeAsyncScript(function (done) {
      window.__ORVIK__.invoke("get_mcp_status").then((status) => done(status.url), (error) => done(String(error)));
    });
    const folder = join(scratch, "from-agent");
    mkdirSync(folder);
    const client = new Client({ name: "orvik-board-test", version: "1.0.0" });
    try {
      await withTimeout(client.connect(new StreamableHTTPClientTransport(new URL(url))), 15000, "MCP connect");
      const created = await withTimeout(
        client.callTool({ name: "create_project", arguments: { path: folder, title: "Agent Made" } }),
        15000,
        "create_project",
      );
      assert.notEqual(created.isError, true, JSON.stringify(created));
    } finally {
      await client.close().catch(() => {});
    }
    await waitFor(async () => (await cardTitles()).includes("Agent Made"), 10000, "the agent's card");
  });

  it("turns the agent card green and copies the exact client configuration", async () => {
    const footCard = driver.findElement(By.css('[data-testid="agent-server-card"]'));
    await waitFor(
      async () => (await footCard.findElement(By.css("[data-available]")).getAttribute("data-available")) === "true",
      15000,
      "the agent card turning green",
    );
    const status = await driver.executeAsyncScript(function (done) {
      window.__ORVIK__.invoke("get_mcp_status").then(done, (error) => done(String(error)));
    });
    assert.ok((await textOf(footCard)).includes(status.address));
    await footCard.findElement(By.css('button[aria-label="MCP 信息"]')).click();
    const text = await waitFor(
      async () => (await driver.findElements(By.css('[data-testid="mcp-config-text"]')))[0],
      10000,
      "the agent server dialog",
    );
    const expected = JSON.stringify(status.configJson, null, 2);
    assert.equal(await textOf(text), expected);
    await driver.findElement(By.xpath('//*[@role="dialog"]//button[normalize-space()="复制" and not(@aria-label)]')).click();
    await waitForToast("已复制");
    assert.equal(clipboardText(app.xvfb.display), expected);
    // The stdio form names the very program that runs, whatever its path.
    const stdio = JSON.stringify({ mcpServers: { orvik: { command: realpathSync(app.binary), args: ["mcp"] } } }, null, 2);
    assert.equal(await textOf(driver.findElement(By.css('[data-testid="mcp-stdio-config-text"]'))), stdio);
    await driver.findElement(By.xpath('//*[@role="dialog"]//button[@aria-label="复制 标准输入输出（orvik mcp）"]')).click();
    await waitFor(() => clipboardText(app.xvfb.display) === stdio, 10000, "the stdio block copied");
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, 10000, "the dialog closing");
  });

  it("marks a card whose folder was deleted once the window regains focus", async () => {
    rmSync(folders.gamma, { recursive: true, force: true });
    assert.equal(await driver.executeScript(() => document.querySelector('[data-folder-missing]')), null);
    switchFocusAwayAndBack(app.xvfb.display);
    const marked = await waitFor(async () => {
      const titles = await driver.executeScript(() =>
        [...document.querySelectorAll("article[data-folder-missing]")].map((card) => card.getAttribute("aria-label")),
      );
      return titles.length > 0 ? titles : undefined;
    }, 15000, "the missing-folder mark");
    assert.deepEqual(marked, ["gamma"]);
    const row = driver.findElement(By.xpath('//nav//button[starts-with(normalize-space(), "文件夹缺失")]'));
    assert.equal(await textOf(row), "文件夹缺失1");
    await row.click();
    await waitFor(async () => (await cardTitles()).join() === "gamma", 10000, "the missing folders listed");
    assert.equal(await heading(), "文件夹缺失（1）");
  });
});
