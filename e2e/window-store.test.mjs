// The window holding an old copy of the configuration: a second program on
// the same configuration (`orvik --headless`, which takes the second port and
// never tells the window) lets an agent write after the page loaded. The
// page's next save must keep that write, and the window then shows it. The
// catalogue is large enough that its loads travel as one-time resources
// rather than inside the bridge's reply.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import webdriver from "selenium-webdriver";

import { configPath, startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, homeEnvironment, startHeadless, stopChild, waitFor, withTimeout } from "./processes.mjs";

const { By } = webdriver;

describe("the window saving over another program's write", { timeout: 180000 }, () => {
  let app;
  let driver;
  let headless;
  let agent;

  const cardTitles = () =>
    driver.executeScript(() => [...document.querySelectorAll("article")].map((article) => article.getAttribute("aria-label")));
  const stored = () => JSON.parse(readFileSync(configPath(app), "utf8"));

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

  it("keeps the other program's writes through the page's save and then shows them", async () => {
    assert.match(headless.url, /:52502\/mcp$/, "the window holds the first port");
    const created = await agent.callTool({
      name: "create_project",
      arguments: { path: "/srv/from-agent", title: "from-agent", categoryName: "Web" },
    });
    assert.notEqual(created.isError, true, JSON.stringify(created));
    const renamed = await agent.callTool({ name: "update_project", arguments: { projectId: "beta", title: "beta renamed" } });
    assert.notEqual(renamed.isError, true, JSON.stringify(renamed));

    // The page never heard of either write: it still shows its old copy.
    assert.deepEqual(await cardTitles(), ["alpha"]);

    // A silent save of the whole document from that old copy.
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

    // The core tells the page, which then shows the merged catalogue.
    await waitFor(async () => (await cardTitles()).sort().join() === "alpha,from-agent", 10000, "the merged cards in Web");
    const dark = await driver.executeScript(() => document.documentElement.classList.contains("dark"));
    assert.equal(dark, true, "the page's own change stays shown");
  });
});
