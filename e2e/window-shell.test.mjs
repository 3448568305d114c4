// Orvik as a desktop program among others: what it says when it cannot start,
// its window as the desktop sees it (class, icon, colour up to the edges, where
// WebKit keeps its files), one instance per session bus, and the keyboard and
// pointer conventions around the page. The first parts start the program the
// way a user does, without WebDriver; the last drives it through WebKitWebDriver.

import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { startWindow, stopWindow, typeKeys } from "./harness.mjs";
import {
  DEFAULT_DOCUMENT,
  isAlive,
  orvikBinary,
  removeScratchHome,
  scratchHome,
  startXvfb,
  stopChild,
  waitFor,
  withTimeout,
} from "./processes.mjs";

const { By, Key } = webdriver;
const HERE = dirname(fileURLToPath(import.meta.url));
const HINT = "; use --headless to run only the agent server\n";
const DARK = { ...DEFAULT_DOCUMENT, appearance: { ...DEFAULT_DOCUMENT.appearance, colorMode: "dark" } };

// What the X server shows (see x_windows.py).
function xWindows(display, ...args) {
  return execFileSync("/usr/bin/python3", [join(HERE, "x_windows.py"), ...args], {
    env: { ...process.env, DISPLAY: display },
    encoding: "utf8",
    timeout: 15000,
  });
}
const listWindows = (display) => JSON.parse(xWindows(display, "list"));
const isMainWindow = (window) => window.class[0] === "orvik" && window.mapped && !window.overrideRedirect;
const shownMenus = (display) =>
  listWindows(display).windows.filter((window) => window.mapped && window.type.includes("_NET_WM_WINDOW_TYPE_POPUP_MENU"));

function desktopEntryKey(key) {
  const entry = readFileSync(join(HERE, "..", "data", "app.orvik.launcher.desktop"), "utf8");
  return entry.match(new RegExp(`^${key}=(.*)$`, "m"))?.[1];
}

// Every distinct colour of a rectangle of a screenshot, as "#RRGGBB".
function coloursIn(screen, x, y, width, height) {
  const text = execFileSync("convert", ["png:-", "-crop", `${width}x${height}+${x}+${y}`, "+repage", "-unique-colors", "txt:-"], {
    input: screen,
    encoding: "utf8",
    timeout: 15000,
  });
  return [...new Set([...text.matchAll(/#([0-9A-Fa-f]{6})\b/g)].map((match) => `#${match[1].toUpperCase()}`))];
}

function screenshot(display) {
  return execFileSync("import", ["-window", "root", "png:-"], {
    env: { ...process.env, DISPLAY: display },
    timeout: 15000,
    maxBuffer: 64 * 1024 * 1024,
  });
}

// A session bus of the test's own that activates no services, so the program
// finds only what the test started on it.
function startSessionBus(folder) {
  const config = join(folder, "session-bus.conf");
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  return new Promise((done, fail) => {
    const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    let text = "";
    const timer = setTimeout(() => fail(new Error("dbus-daemon did not start")), 15000);
    bus.on("error", fail);
    bus.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        done({ process: bus, address: text.trim() });
      }
    });
  });
}

// Starts the program as a user would; resolves once it has said where agents connect.
function startProgram(environment) {
  const child = spawn(orvikBinary(), [], { env: environment, stdio: ["ignore", "ignore", "pipe"] });
  const started = { child, stderr: "" };
  started.statusLine = new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`no status line within 30 s: ${started.stderr}`)), 30000);
    child.stderr.on("data", (chunk) => {
      started.stderr += chunk;
      const line = started.stderr.match(/^ORVIK MCP (listening on|unavailable: ).*$/m);
      if (line) {
        clearTimeout(timer);
        done(line[0]);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`orvik exited with ${code}: ${started.stderr}`));
    });
  });
  started.exited = new Promise((done) => child.on("exit", (code, signal) => done({ code, signal })));
  return started;
}

// A display number nobody serves on this machine.
function unusedDisplay() {
  for (let number = 90; number < 200; number += 1) {
    if (!existsSync(`/tmp/.X11-unix/X${number}`) && !existsSync(`/tmp/.X${number}-lock`)) return `:${number}`;
  }
  throw new Error("no unused display number");
}

describe("start-up errors", () => {
  const environment = { ...process.env };
  delete environment.DISPLAY;
  delete environment.WAYLAND_DISPLAY;
  const display = unusedDisplay();
  const cases = [
    { name: "an X display with nothing on it", env: { DISPLAY: display }, tried: `DISPLAY=${display}` },
    { name: "a Wayland socket that is not there", env: { WAYLAND_DISPLAY: "orvik-test-no-such-socket" }, tried: "WAYLAND_DISPLAY=orvik-test-no-such-socket" },
  ];
  for (const { name, env, tried } of cases) {
    it(`names ${name} in one line with the --headless hint and exits 1`, () => {
      const run = spawnSync(orvikBinary(), [], { env: { ...environment, ...env }, encoding: "utf8", timeout: 20000 });
      assert.equal(run.status, 1);
      assert.equal(run.stderr, `no display found (cannot open ${tried})${HINT}`);
      assert.equal(run.stdout, "");
    });
  }

  it("marks --automation as a testing flag in --help", () => {
    const help = spawnSync(orvikBinary(), ["--help"], { encoding: "utf8", timeout: 20000 });
    assert.equal(help.status, 0);
    assert.match(help.stdout, /\nTesting only:\n {2}--automation {2}/);
    const options = help.stdout.slice(help.stdout.indexOf("Options:"), help.stdout.indexOf("Testing only:"));
    assert.doesNotMatch(options, /--automation/);
  });
});

describe("the window as the desktop sees it, one per session bus", { timeout: 240000 }, () => {
  let xvfb;
  let bus;
  let home;
  let environment;
  let first;
  let main;
  let statusLine;

  before(async () => {
    xvfb = await startXvfb();
    ({ home, environment } = scratchHome("orvik-window-shell-", xvfb.display));
    bus = await startSessionBus(home);
    environment.DBUS_SESSION_BUS_ADDRESS = bus.address;
    // No accessibility bus on the private session bus.
    environment.NO_AT_BRIDGE = "1";
    const folder = join(environment.XDG_CONFIG_HOME, "app.orvik.launcher");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "orvik.json"), JSON.stringify(DARK, null, 2));
    first = startProgram(environment);
    statusLine = await first.statusLine;
    main = await waitFor(() => listWindows(xvfb.display).windows.find(isMainWindow), 30000, "the window on screen");
  });

  after(async () => {
    await stopChild(first?.child);
    await removeScratchHome(home);
    await stopChild(bus?.process);
    await stopChild(xvfb?.process);
  });

  it("says on standard error where agents connect, as --headless does", async () => {
    const listening = statusLine.match(/^ORVIK MCP listening on (http:\/\/127\.0\.0\.1:(52501|52502)\/mcp)$/);
    assert.ok(listening, statusLine);
    const status = await (await fetch(new URL("/", listening[1]))).json();
    assert.deepEqual(status.configJson, { mcpServers: { orvik: { type: "streamable-http", url: listening[1] } } });
  });

  it("carries the class its desktop entry names and the application icon", () => {
    assert.equal(main.class[0], desktopEntryKey("StartupWMClass"));
    const sizes = JSON.parse(xWindows(xvfb.display, "icon", String(main.id)));
    assert.ok(sizes.some(([width, height]) => width >= 48 && width === height), JSON.stringify(sizes));
  });

  it("keeps WebKit's cache and data under the application id", () => {
    for (const base of [environment.XDG_CACHE_HOME, environment.XDG_DATA_HOME]) {
      assert.ok(existsSync(join(base, "app.orvik.launcher")), `${base}/app.orvik.launcher`);
      assert.deepEqual(readdirSync(base).filter((name) => name !== "app.orvik.launcher"), [], base);
    }
  });

  it("paints the whole window in the dark window colour, edges included", async () => {
    const band = 6;
    const sides = (screen) => ({
      titleBar: coloursIn(screen, main.x + 200, main.y + band, 400, 20),
      left: coloursIn(screen, main.x, main.y, band, main.height),
      right: coloursIn(screen, main.x + main.width - band, main.y, band, main.height),
      top: coloursIn(screen, main.x, main.y, main.width, band),
      bottom: coloursIn(screen, main.x, main.y + main.height - band, main.width, band),
    });
    const expected = { titleBar: ["#171717"], left: ["#171717"], right: ["#171717"], top: ["#171717"], bottom: ["#171717"] };
    // The page applies its dark theme to the window once it has loaded.
    let seen;
    await waitFor(
      () => {
        seen = sides(screenshot(xvfb.display));
        return JSON.stringify(seen) === JSON.stringify(expected);
      },
      20000,
      "the dark window colour",
      500,
    ).catch(() => {});
    assert.deepEqual(seen, expected);
  });

  it("raises the running window when started again, and the second start exits 0", async () => {
    const cover = spawn("/usr/bin/python3", [join(HERE, "x_windows.py"), "cover"], {
      env: { ...process.env, DISPLAY: xvfb.display },
      stdio: ["pipe", "pipe", "inherit"],
    });
    try {
      const coverId = Number(await withTimeout(new Promise((done) => cover.stdout.once("data", (chunk) => done(String(chunk)))), 15000, "the cover window"));
      const covered = listWindows(xvfb.display);
      assert.equal(covered.windows.at(-1).id, coverId);
      assert.equal(covered.focus, coverId);

      const second = spawnSync(orvikBinary(), [], { env: environment, encoding: "utf8", timeout: 30000 });
      assert.equal(second.status, 0, second.stderr);
      assert.doesNotMatch(second.stderr, /ORVIK MCP/);

      const raised = await waitFor(
        () => {
          const now = listWindows(xvfb.display);
          return now.focus === main.id ? now : undefined;
        },
        10000,
        "the first window taking the focus",
      );
      const order = raised.windows.map((window) => window.id);
      assert.ok(order.indexOf(main.id) > order.indexOf(coverId), "the first window is in front of the cover");
      assert.deepEqual(raised.windows.filter(isMainWindow).map((window) => window.id), [main.id]);
      assert.equal(isAlive(first.child.pid), true);
    } finally {
      cover.stdin.end();
      await stopChild(cover);
    }
  });

  it("quits on Ctrl+Q", async () => {
    typeKeys(xvfb.display, "ctrl+q");
    assert.deepEqual(await withTimeout(first.exited, 15000, "the program ending"), { code: 0, signal: null });
  });
});

describe("without a session bus", { timeout: 120000 }, () => {
  let xvfb;
  let home;
  let program;

  before(async () => {
    xvfb = await startXvfb();
    let environment;
    ({ home, environment } = scratchHome("orvik-window-nobus-", xvfb.display));
    delete environment.DBUS_SESSION_BUS_ADDRESS;
    delete environment.XDG_RUNTIME_DIR;
    environment.NO_AT_BRIDGE = "1";
    program = startProgram(environment);
  });

  after(async () => {
    await stopChild(program?.child);
    await removeScratchHome(home);
    await stopChild(xvfb?.process);
  });

  it("opens its window and serves agents as before", async () => {
    assert.match(await program.statusLine, /^ORVIK MCP listening on /);
    await waitFor(() => listWindows(xvfb.display).windows.some(isMainWindow), 30000, "the window on screen");
  });

  it("closes the window on a real Ctrl+W, which ends the program", async () => {
    typeKeys(xvfb.display, "ctrl+w");
    assert.deepEqual(await withTimeout(program.exited, 15000, "the program ending"), { code: 0, signal: null });
  });
});

describe("keyboard and pointer conventions under WebKitWebDriver", { timeout: 240000 }, () => {
  let app;
  let driver;
  // Screen position of the page's (0, 0).
  let origin;

  const project = {
    id: "p-1",
    title: "Selectable title",
    description: "A description",
    path: "/tmp/orvik-selectable",
    url: "",
    icon: null,
    iconColor: null,
    editorId: null,
    categoryId: "category-1",
    presets: [{ id: "s-1", name: "Start", command: "./start.sh" }],
    defaultPresetId: "s-1",
  };

  const selection = () =>
    driver.executeScript(() => {
      const selected = window.getSelection();
      const field = document.activeElement;
      return {
        collapsed: selected.rangeCount === 0 || selected.isCollapsed,
        field: field instanceof HTMLInputElement ? [field.selectionStart, field.selectionEnd, field.value.length] : null,
      };
    });
  const pressWithControl = (key) => driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
  const centreOf = async (element) => {
    const box = await element.getRect();
    return [Math.round(origin[0] + box.x + box.width / 2), Math.round(origin[1] + box.y + box.height / 2)];
  };
  const rightClickAt = ([x, y]) => xWindows(app.xvfb.display, "click", String(x), String(y), "3");

  before(async () => {
    app = await startWindow({ config: { ...DEFAULT_DOCUMENT, projects: [project] } });
    driver = app.driver;
    await waitFor(() => driver.executeScript(() => document.querySelectorAll("article").length > 0), 30000, "the board with its card");
    // Where the page sits on screen: the real pointer moved over it tells.
    await driver.executeScript(() => {
      window.__pointer = null;
      document.addEventListener("mousemove", (event) => {
        window.__pointer = [event.screenX - event.clientX, event.screenY - event.clientY];
      });
    });
    const rect = await driver.manage().window().getRect();
    xWindows(app.xvfb.display, "move", String(rect.x + 700), String(rect.y + 500));
    xWindows(app.xvfb.display, "move", String(rect.x + 710), String(rect.y + 510));
    origin = await waitFor(() => driver.executeScript(() => window.__pointer), 10000, "the pointer over the page");
  });

  after(async () => {
    if (app) await stopWindow(app);
  });

  it("selects a field's text with Ctrl+A, and nothing of the interface outside one", async () => {
    await driver.executeScript(() => {
      document.activeElement?.blur();
      window.getSelection().removeAllRanges();
    });
    await pressWithControl("a");
    assert.deepEqual(await selection(), { collapsed: true, field: null });

    const search = driver.findElement(By.css('input[type="search"]'));
    await search.click();
    await search.sendKeys("abc");
    await pressWithControl("a");
    assert.deepEqual((await selection()).field, [0, 3, 3]);
    await search.sendKeys(Key.BACK_SPACE);
    assert.equal(await search.getAttribute("value"), "");
  });

  it("shows WebKit's menu only inside a text field, with its editing entries", async () => {
    assert.deepEqual(shownMenus(app.xvfb.display), []);
    const search = driver.findElement(By.css('input[type="search"]'));
    rightClickAt(await centreOf(search));
    const menus = await waitFor(() => {
      const shown = shownMenus(app.xvfb.display);
      return shown.length > 0 ? shown : undefined;
    }, 10000, "the editing menu in the search field");
    // Cut, Copy, Paste, Delete, Select All and the input entries: a menu of several rows.
    assert.ok(menus[0].height > 100, JSON.stringify(menus));
    typeKeys(app.xvfb.display, "Escape");
    await waitFor(() => shownMenus(app.xvfb.display).length === 0, 10000, "the editing menu closing");

    // Empty board below the card: the browser's Back / Forward / Reload menu would show here.
    const board = await driver.findElement(By.css("article")).getRect();
    rightClickAt([Math.round(origin[0] + board.x + board.width / 2), Math.round(origin[1] + board.y + board.height + 150)]);
    await new Promise((done) => setTimeout(done, 1500));
    assert.deepEqual(shownMenus(app.xvfb.display), []);
  });

  it("leaves the page's own context menu to the page", async () => {
    const row = await waitFor(
      async () => (await driver.findElements(By.xpath('//nav//*[normalize-space()="分类 1"]')))[0],
      10000,
      "the category row",
    );
    rightClickAt(await centreOf(row));
    const item = await waitFor(
      async () => (await driver.findElements(By.xpath('//*[@role="menuitem"][normalize-space()="重命名"]')))[0],
      10000,
      "the category menu",
    );
    assert.ok(item);
    assert.deepEqual(shownMenus(app.xvfb.display), []);
    await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
  });

  it("closes the window on Ctrl+W, which ends the program", async () => {
    assert.ok(app.pid && isAlive(app.pid));
    await withTimeout(pressWithControl("w"), 15000, "Ctrl+W").catch(() => {});
    await waitFor(() => !isAlive(app.pid), 15000, "the program ending");
  });
});
