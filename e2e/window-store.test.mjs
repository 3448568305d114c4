// A second program on the same configuration (`orvik --headless`, which takes
// the second port and cannot tell the window) lets an agent write after the
// page loaded. The window notices the file change by itself and shows the
// writes; the page's next save keeps them. A hand edit that does not read is
// reported and the board stays. The catalogue is large enough that its loads
// travel as one-time resources rather than inside the bridge's reply.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import webdriver from "selenium-webdriver";

import { configPath, startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, homeEnvironment, startHeadless, stopChild, waitFor, withTimeout } from "./processes.mjs";

const { By, Key } = webdriver;

describe("the window saving over another program's write", { timeout: 180000 }, () => {
  let app;
  let driver;
  let headless;
  let agent;

  const cardTitles = () =>
    driver.executeScript(() => [...document.querySelectorAll("article")].map((article) => article.getAttribute("aria-label")));
  const stored = () => JSON.parse(readFileSync(configPath(app), "utf8"));
  async function click(locator, what) {
    const element = await waitFor(async () => (await driver.findElements(locator))[0], 5000, what);
    await element.click();
  }

  before(async () => {
    const project = (id, title, categoryId) => ({
      id,
      title,
      description: "",
      path: `/srv/${id}`,
      url: "",
      icon: null,
      iconColor: null,
      editorId: null,
      categoryId,
      presets: [],
      defaultPresetId: null,
    });
    const bulk = Array.from({ length: 800 }, (_, i) => project(`bulk-${i}`, `bulk ${i}`, "bulk"));
    const config = {
      ...DEFAULT_DOCUMENT,
      categories: [
        { id: "web", name: "Web" },
        { id: "bulk", name: "Bulk" },
      ],
      projects: [project("alpha", "alpha", "web"), project("beta", "beta", null), ...bulk],
    };
    assert.ok(JSON.stringify(config).length > 128 * 1024, "a load larger than the bridge's reply carries");
    app = await startWindow({ config });
    driver = app.driver;
    const webRow = await waitFor(
      async () => (await driver.findElements(By.xpath('//nav//button[starts-with(normalize-space(), "Web")]')))[0],
      20000,
      "the stored categories",
    );
    await webRow.click();
    await waitFor(async () => (await cardTitles()).join() === "alpha", 20000, "the stored card in Web");

    headless = await startHeadless(homeEnvironment(app.home), app.binary);
    agent = new Client({ name: "old-copy-test", version: "1.0.0" });
    await withTimeout(agent.connect(new StreamableHTTPClientTransport(new URL(headless.url))), 10000, "MCP connect");
  });

  after(async () => {
    await agent?.close().catch(() => {});
    await stopChild(headless);
    if (app) await stopWindow(app);
  });

  it("shows the other program's writes within a second and keeps them through the page's save", async () => {
    assert.match(headless.url, /:52502\/mcp$/, "the window holds the first port");
    const created = await agent.callTool({
      name: "create_project",
      arguments: { path: "/srv/from-agent", title: "from-agent", categoryName: "Web" },
    });
    assert.notEqual(created.isError, true, JSON.stringify(created));
    const renamed = await agent.callTool({ name: "update_project", arguments: { projectId: "beta", title: "beta renamed" } });
    assert.notEqual(renamed.isError, true, JSON.stringify(renamed));

    // The window follows the other program's writes by itself, within a second, no click.
    const seen = Date.now();
    await waitFor(async () => (await cardTitles()).sort().join() === "alpha,from-agent", 5000, "the agent's card in Web");
    assert.ok(Date.now() - seen < 1500, `shown after ${Date.now() - seen} ms`);

    // A silent save of the whole document keeps both writes.
    await driver.findElement(By.css('button[aria-label="切换到深色主题"]')).click();
    await waitFor(() => stored().appearance?.colorMode === "dark", 10000, "the colour mode saved");

    const file = stored();
    assert.deepEqual(
      file.projects.filter((project) => project.categoryId !== "bulk").map((project) => project.title).sort(),
      ["alpha", "beta renamed", "from-agent"],
      "the agent's new card and its rename both survive the page's save",
    );
    assert.equal(file.projects.length, 803);
    assert.equal(file.projects.find((project) => project.title === "from-agent").categoryId, "web");
    assert.deepEqual(await cardTitles(), ["alpha", "from-agent"].sort());
    const dark = await driver.executeScript(() => document.documentElement.classList.contains("dark"));
    assert.equal(dark, true, "the page's own change stays shown");
  });

  it("reports a hand edit that does not read, keeps the board, and follows the next good one", async () => {
    const before = await cardTitles();
    const good = readFileSync(configPath(app), "utf8");
    writeFileSync(configPath(app), '{"projects": [');
    const toast = await waitFor(
      async () => (await driver.findElements(By.xpath('//*[@data-sonner-toast][contains(., "无法读取")]')))[0],
      5000,
      "the unreadable-file toast",
    );
    assert.match(await driver.executeScript((node) => node.textContent, toast), /配置文件被其他程序改动后无法读取/);
    assert.deepEqual(await cardTitles(), before);
    // The next good edit, made the way editors save (a new file renamed over the old one).
    const fixed = JSON.parse(good);
    fixed.projects.find((project) => project.id === "alpha").title = "alpha by hand";
    writeFileSync(`${configPath(app)}.swp`, JSON.stringify(fixed));
    renameSync(`${configPath(app)}.swp`, configPath(app));
    await waitFor(async () => (await cardTitles()).includes("alpha by hand"), 2000, "the hand-edited title");
  });

  it("marks a command an agent wrote and asks before its first launch", async () => {
    const created = await agent.callTool({
      name: "create_project",
      // A folder that is there: a missing one is reported instead of launched.
      arguments: { path: mkdtempSync(join(tmpdir(), "orvik-planted-")), title: "planted", categoryName: "Web", commands: [{ name: "Start", command: "echo planted-by-agent" }] },
    });
    assert.notEqual(created.isError, true, JSON.stringify(created));
    const planted = () => driver.findElement(By.css('article[aria-label="planted"]'));
    await waitFor(async () => (await driver.findElements(By.css('article[aria-label="planted"] [data-testid="agent-wrote-command"]'))).length === 1, 5000, "the robot mark on the agent's card");
    const pending = () => JSON.parse(readFileSync(join(app.home, ".local/state/app.orvik.launcher/agent-commands.json"), "utf8")).pending;
    assert.deepEqual(pending().map((entry) => entry.command), ["echo planted-by-agent"]);

    // The first launch shows the command and asks; Cancel (the default) runs nothing.
    await (await planted()).findElement(By.xpath('.//button[normalize-space()="Start"]')).click();
    const question = await waitFor(async () => (await driver.findElements(By.css('[data-testid="agent-command-question"]')))[0], 5000, "the question");
    assert.equal(await driver.executeScript((node) => node.textContent, await question.findElement(By.css('[data-testid="agent-command"]'))), "echo planted-by-agent");
    await driver.actions({ async: true }).sendKeys(Key.ENTER).perform();
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="agent-command-question"]'))).length === 0, 5000, "the question closing");
    assert.equal(pending().length, 1, "cancelled: still not approved");

    // Run: approved, the mark goes, and the next launch does not ask.
    await (await planted()).findElement(By.xpath('.//button[normalize-space()="Start"]')).click();
    await click(By.xpath('//*[@data-testid="agent-command-question"]//button[normalize-space()="运行"]'), "Run");
    await waitFor(async () => (await driver.findElements(By.css('article[aria-label="planted"] [data-testid="agent-wrote-command"]'))).length === 0, 5000, "the mark going");
    assert.deepEqual(pending(), []);
  });

  it("shows within a second a card that an `orvik mcp` server beside it creates", async () => {
    const stdio = new Client({ name: "stdio-beside-the-window", version: "1.0.0" });
    await withTimeout(
      stdio.connect(new StdioClientTransport({ command: app.binary, args: ["mcp"], env: homeEnvironment(app.home), stderr: "ignore" })),
      10000,
      "orvik mcp connect",
    );
    try {
      const created = await stdio.callTool({ name: "create_project", arguments: { path: "/srv/from-stdio", title: "from-stdio", categoryName: "Web" } });
      assert.notEqual(created.isError, true, JSON.stringify(created));
      const written = Date.now();
      await waitFor(async () => (await cardTitles()).includes("from-stdio"), 5000, "the stdio server's card");
      assert.ok(Date.now() - written < 1000, `shown after ${Date.now() - written} ms`);
    } finally {
      await stdio.close();
    }
  });
});
