// The real window, driven through WebKitWebDriver: the size rules, the bridge
// as the page sees it, the served bundle, the window colour, the event from the
// agent server, and that closing the window ends the program.

import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

import { dialogShown, pixel, startWindow, stopWindow, typeKeys } from "./harness.mjs";
import { DEFAULT_DOCUMENT, isAlive, orvikBinary, waitFor, withTimeout } from "./processes.mjs";

describe("without a display", () => {
  it("refuses with one line and status 1", () => {
    const environment = { ...process.env };
    delete environment.DISPLAY;
    delete environment.WAYLAND_DISPLAY;
    const run = spawnSync(orvikBinary(), [], { env: environment, encoding: "utf8", timeout: 20000 });
    assert.equal(run.status, 1);
    assert.equal(
      run.stderr,
      "no display found (DISPLAY / WAYLAND_DISPLAY unset); use --headless to run only the agent server\n",
    );
  });
});

describe("the window under WebKitWebDriver", { timeout: 240000 }, () => {
  let app;
  let driver;

  // Runs a bridge call in the page; the outcome comes back as data, so a
  // rejection can be inspected (its value and its type) like a result.
  const bridge = (kind, name, args) =>
    driver.executeAsyncScript(
      function (kind, name, args, done) {
        window.__ORVIK__[kind](name, args).then(
          (value) => done({ ok: true, value }),
          (error) => done({ ok: false, error, type: typeof error }),
        );
      },
      kind,
      name,
      args,
    );
  const invoke = (name, args) => bridge("invoke", name, args);
  const shell = (name, args) => bridge("shell", name, args);

  async function titleBarColour() {
    const rect = await driver.manage().window().getRect();
    return pixel(app.xvfb.display, rect.x + Math.floor(rect.width / 2), rect.y + 12);
  }

  before(async () => {
    app = await startWindow();
    driver = app.driver;
    // The interface is up once it has applied its appearance to the page.
    await driver.wait(
      () =>
        driver.executeScript(
          () =>
            document.readyState === "complete" &&
            typeof window.__ORVIK__ === "object" &&
            getComputedStyle(document.documentElement).getPropertyValue("--app-accent").trim() !== "",
        ),
      30000,
      "the interface did not come up",
    );
  });

  after(async () => {
    if (app) await stopWindow(app);
  });

  it("shows the interface bundle", async () => {
    assert.equal(await driver.getTitle(), "Orvik");
    assert.equal(await driver.getCurrentUrl(), "orvik://localhost/index.html");
    assert.equal(await driver.executeScript(() => document.documentElement.lang), "zh-CN");
    const accent = await driver.executeScript(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--app-accent").trim().toLowerCase(),
    );
    assert.equal(accent, "#1288e8");
  });

  it("opens with 1400 × 860 of page and cannot shrink below 360 × 480", async () => {
    const inner = () => driver.executeScript(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(await inner(), [1400, 860]);
    const before = await driver.manage().window().getRect();
    await driver.manage().window().setRect({ width: 200, height: 200 });
    const shrunk = await waitFor(
      async () => {
        const [width, height] = await inner();
        return width < 1400 ? [width, height] : undefined;
      },
      10000,
      "the window reacting to the resize",
    );
    assert.deepEqual(shrunk, [360, 480]);
    await driver.manage().window().setRect({ width: before.width, height: before.height });
    await waitFor(async () => (await inner())[0] === 1400, 10000, "the window growing back");
    assert.deepEqual(await inner(), [1400, 860]);
  });

  it("answers load_config with the default document", async () => {
    assert.deepEqual(await invoke("load_config"), { ok: true, value: DEFAULT_DOCUMENT });
  });

  it("rejects unknown commands and bad arguments with plain texts", async () => {
    assert.deepEqual(await invoke("nope", {}), { ok: false, error: "Command nope not found", type: "string" });
    assert.deepEqual(await invoke("Load_Config"), {
      ok: false,
      error: "Command Load_Config not found",
      type: "string",
    });
    assert.deepEqual(await invoke("save_config", {}), {
      ok: false,
      error: "invalid args `config` for command `save_config`: command save_config missing required key config",
      type: "string",
    });
    const wrongType = await invoke("set_window_background_color", { red: "x", green: 0, blue: 0, alpha: 1 });
    assert.equal(wrongType.ok, false);
    assert.match(wrongType.error, /^invalid args `red` for command `set_window_background_color`: /);
    assert.deepEqual(await shell("nope.nothing"), { ok: false, error: "Service nope.nothing not found", type: "string" });
  });

  it("runs the blocking font listing off the window's thread and answers", async () => {
    const fonts = await invoke("list_installed_font_families");
    assert.equal(fonts.ok, true, fonts.error);
    assert.ok(Array.isArray(fonts.value));
    for (const family of fonts.value) assert.equal(typeof family.family, "string");
  });

  it("offers the shell services", async () => {
    assert.deepEqual(await shell("app.version"), { ok: true, value: "1.0.0" });
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "not a url"]) {
      const opened = await shell("opener.openUrl", { url });
      assert.equal(opened.ok, false, `${url} must not be opened`);
    }
    const relative = await shell("opener.openPath", { path: "relative/folder" });
    assert.equal(relative.ok, false);
    const missing = await shell("opener.openPath", { path: "/no/such/folder/anywhere" });
    assert.deepEqual(missing, { ok: false, error: "No such file or directory (os error 2)", type: "string" });
  });

  it("answers the native dialogs once the user has chosen", async () => {
    // The call stays pending while the dialog is up; its answer is collected here.
    const start = (service, args) =>
      driver.executeScript(
        (service, args) => {
          window.__dialog = undefined;
          window.__ORVIK__.shell(service, args).then(
            (value) => (window.__dialog = { ok: true, value }),
            (error) => (window.__dialog = { ok: false, error }),
          );
        },
        service,
        args,
      );
    const answer = () =>
      waitFor(async () => driver.executeScript(() => window.__dialog), 15000, "the dialog's answer");
    const scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-dialog-"));
    try {
      await start("dialog.open", { directory: true, multiple: false, filters: [] });
      await waitFor(() => dialogShown(app.xvfb.display), 15000, "the folder dialog");
      typeKeys(app.xvfb.display, "Escape");
      assert.deepEqual(await answer(), { ok: true, value: null });
      await waitFor(() => !dialogShown(app.xvfb.display), 15000, "the folder dialog closing");

      const target = join(scratch, "orvik-backup.json");
      await start("dialog.save", { defaultPath: target, filters: [{ name: "JSON", extensions: ["json"] }] });
      await waitFor(() => dialogShown(app.xvfb.display), 15000, "the save dialog");
      typeKeys(app.xvfb.display, "Return");
      assert.deepEqual(await answer(), { ok: true, value: target });
      await waitFor(() => !dialogShown(app.xvfb.display), 15000, "the save dialog closing");
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  it("serves the bundle with MIME types and 404 for anything else", async () => {
    const answers = await driver.executeAsyncScript(function (done) {
      const sheet = document.querySelector('link[rel="stylesheet"]').getAttribute("href");
      const script = document.querySelector('script[type="module"]').getAttribute("src");
      const icon = document.querySelector('link[rel="icon"]').getAttribute("href");
      Promise.all(
        ["/", "/index.html", sheet, script, icon, "/nope.js", "/assets/../../etc/passwd"].map((path) =>
          fetch(path).then((response) => [response.status, response.headers.get("content-type")]),
        ),
      ).then(done, (error) => done(String(error)));
    });
    assert.deepEqual(answers, [
      [200, "text/html; charset=utf-8"],
      [200, "text/html; charset=utf-8"],
      [200, "text/css; charset=utf-8"],
      [200, "text/javascript; charset=utf-8"],
      [200, "image/png"],
      [404, "text/plain; charset=utf-8"],
      [404, "text/plain; charset=utf-8"],
    ]);
    const size = await driver.executeAsyncScript(function (done) {
      fetch("/index.html")
        .then((response) => response.text())
        .then((text) => done(text.includes("<title>Orvik</title>")), (error) => done(String(error)));
    });
    assert.equal(size, true);
  });

  it("stays on its own origin", async () => {
    await driver.executeScript(() => {
      window.__stayed = true;
      location.href = "file:///etc/hostname";
    });
    await driver.executeScript(() => {
      location.href = "https://example.com/";
    });
    // A navigation that went through would replace the page and drop the marker.
    const left = await waitFor(
      async () => (await driver.executeScript(() => window.__stayed !== true)) || undefined,
      2000,
      "leaving the page",
    ).catch(() => false);
    assert.equal(left, false);
    assert.equal(await driver.getCurrentUrl(), "orvik://localhost/index.html");
  });

  it("paints the title bar with set_window_background_color", async () => {
    await waitFor(async () => (await titleBarColour()) === "#F7F9FC", 10000, "the initial title bar colour");
    const dark = 23 / 255;
    assert.deepEqual(await invoke("set_window_background_color", { red: dark, green: dark, blue: dark, alpha: 1 }), {
      ok: true,
      value: null,
    });
    assert.equal(await waitFor(async () => (await titleBarColour()) === "#171717", 10000, "dark title bar"), true);
    assert.deepEqual(await shell("window.setBackgroundColor", { red: 247, green: 249, blue: 252, alpha: 255 }), {
      ok: true,
      value: null,
    });
    assert.equal(await waitFor(async () => (await titleBarColour()) === "#F7F9FC", 10000, "light title bar"), true);
  });

  it("passes orvik-config-updated from the agent server to the page's listeners", async () => {
    await driver.executeScript(() => {
      window.__kept = [];
      window.__dropped = [];
      window.__ORVIK__.listen("orvik-config-updated", (payload) => window.__kept.push(payload));
      const unlisten = window.__ORVIK__.listen("orvik-config-updated", (payload) => window.__dropped.push(payload));
      unlisten();
    });
    const status = await waitFor(
      async () => {
        const answer = await invoke("get_mcp_status");
        return answer.ok && answer.value.available ? answer.value : undefined;
      },
      15000,
      "the agent server listening",
    );
    const folder = mkdtempSync(join(tmpdir(), "orvik-e2e-project-"));
    const client = new Client({ name: "orvik-window-test", version: "1.0.0" });
    try {
      await withTimeout(client.connect(new StreamableHTTPClientTransport(new URL(status.url))), 15000, "MCP connect");
      const created = await withTimeout(
        client.callTool({ name: "create_project", arguments: { path: folder, title: "E2E 窗口项目" } }),
        15000,
        "create_project",
      );
      assert.notEqual(created.isError, true, JSON.stringify(created));
      const events = await waitFor(
        async () => {
          const kept = await driver.executeScript(() => window.__kept);
          return kept.length > 0 ? kept : undefined;
        },
        10000,
        "the event reaching the page",
      );
      assert.deepEqual(events, [null]);
      assert.deepEqual(await driver.executeScript(() => window.__dropped), []);
      const config = await invoke("load_config");
      assert.deepEqual(
        config.value.projects.map((project) => project.path),
        [folder],
      );
    } finally {
      await client.close().catch(() => {});
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("hands a large answer over once, compressed, as a resource of its own origin", async () => {
    const before = await invoke("load_config");
    const large = {
      ...before.value,
      projects: Array.from({ length: 2000 }, (_, i) => ({
        id: `large-${i}`,
        title: `项目 ${i} "quoted" \\ back`,
        description: "x".repeat(i % 300),
        path: `/srv/large/${i}`,
        url: "",
        icon: null,
        iconColor: null,
        editorId: null,
        categoryId: null,
        presets: [{ id: `s${i}`, name: "Start", command: "./start.sh" }],
        defaultPresetId: `s${i}`,
      })),
    };
    try {
      assert.deepEqual(await invoke("save_config", { config: large }), { ok: true, value: null });
      // Through the bridge the parcel is invisible: the page gets the value.
      const loaded = await invoke("load_config");
      assert.equal(loaded.ok, true, loaded.error);
      assert.deepEqual(loaded.value.projects, large.projects);

      // Underneath: a small reply naming the resource, which answers once.
      const raw = await driver.executeAsyncScript(function (done) {
        window.webkit.messageHandlers.orvik
          .postMessage(JSON.stringify({ kind: "invoke", name: "load_config", args: {} }))
          .then(async (text) => {
            const reply = JSON.parse(text);
            const first = await fetch(reply.parcel);
            const bytes = (await first.clone().arrayBuffer()).byteLength;
            const value = await new Response(first.body.pipeThrough(new DecompressionStream("gzip"))).json();
            const second = await fetch(reply.parcel);
            done({ reply, replyLength: text.length, status: [first.status, second.status], bytes, count: value.projects.length });
          })
          .catch((error) => done(String(error)));
      });
      assert.equal(typeof raw, "object", String(raw));
      assert.equal(raw.reply.ok, true);
      assert.match(raw.reply.parcel, /^orvik:\/\/localhost\/\.answer\/[0-9a-f]{32}$/);
      assert.ok(raw.replyLength < 200, `the reply itself stays small (${raw.replyLength})`);
      assert.deepEqual(raw.status, [200, 404]);
      assert.equal(raw.count, 2000);
      assert.ok(raw.bytes < 200_000, `compressed: ${raw.bytes} bytes`);
    } finally {
      await invoke("save_config", { config: before.value });
    }
  });

  it("turns files and folders dropped from outside into one orvik://file-drop", async () => {
    const scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-drop-"));
    const folder = join(scratch, "dropped folder");
    const file = join(scratch, "notes.txt");
    mkdirSync(folder);
    writeFileSync(file, "not a folder");
    const rect = await driver.manage().window().getRect();
    const drag = (mode) =>
      execFileSync(
        "/usr/bin/python3",
        [join(dirname(fileURLToPath(import.meta.url)), "drag_source.py"), String(rect.x + 700), String(rect.y + 400), mode, folder, file],
        { env: { ...process.env, DISPLAY: app.xvfb.display }, encoding: "utf8", timeout: 30000 },
      ).trim();
    try {
      await driver.executeScript(() => {
        window.__drops = [];
        window.__ORVIK__.listen("orvik://file-drop", (payload) => window.__drops.push(payload));
      });
      // Passing over the window without letting go is no drop.
      assert.equal(drag("leave"), "drag-end");
      assert.equal(drag("drop"), "drag-end");
      const drops = await waitFor(
        async () => {
          const seen = await driver.executeScript(() => window.__drops);
          return seen.length > 0 ? seen : undefined;
        },
        10000,
        "the drop reaching the page",
      );
      assert.deepEqual(drops, [{ paths: [folder, file] }]);
      // The dropped file does not move the page elsewhere, and the interface's
      // own drop handling imports the folder (not the file) as a project.
      assert.equal(await driver.getCurrentUrl(), "orvik://localhost/index.html");
      const imported = await waitFor(
        async () => {
          const config = await invoke("load_config");
          const paths = config.value.projects.map((project) => project.path);
          return paths.includes(folder) ? paths : undefined;
        },
        10000,
        "the dropped folder imported",
      );
      assert.equal(imported.includes(file), false);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  it("ends the program when the window closes", async () => {
    assert.ok(app.pid, "the program's process was found");
    assert.equal(isAlive(app.pid), true);
    await withTimeout(driver.close(), 15000, "closing the window").catch(() => {});
    await waitFor(() => !isAlive(app.pid), 15000, "the program ending");
  });
});
