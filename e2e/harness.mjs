// What a black-box test of the window needs around the program: a private X
// server, WebKitWebDriver on a free port, a throw-away home folder, and a
// WebDriver session on `orvik --automation`. Everything started here is
// stopped by `stopWindow()`, and every wait is bounded.

import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import webdriver from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

import {
  endProcessesWithHome,
  findProgram,
  homeEnvironment,
  orvikBinary,
  removeScratchHome,
  scratchHome,
  startXvfb,
  stopChild,
  waitFor,
  withTimeout,
} from "./processes.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));

export const WEBDRIVER_BINARY = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Options: `config`, a document written as orvik.json before the program
// starts; `env`, variables added to the program's environment (for example a
// PATH that puts fake editors and terminals first); `home`, a home folder to
// start in instead of a new one — one prepared with files the program reads
// at start, or one an earlier window left with `stopWindow(…, { keepHome: true })`,
// to see what the program remembers across a restart.
export async function startWindow({ config, env = {}, home: givenHome } = {}) {
  const binary = orvikBinary();
  const { home, environment } = givenHome === undefined ? scratchHome("orvik-window-") : { home: givenHome, environment: homeEnvironment(givenHome) };
  Object.assign(environment, env);
  if (config !== undefined) {
    const folder = join(environment.XDG_CONFIG_HOME, "app.orvik.launcher");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "orvik.json"), typeof config === "string" ? config : JSON.stringify(config, null, 2));
  }

  const started = { home, binary, xvfb: undefined, driverProcess: undefined, driver: undefined };
  try {
    started.xvfb = await startXvfb();
    environment.DISPLAY = started.xvfb.display;
    const port = await freePort();
    const driverProcess = spawn(WEBDRIVER_BINARY, [`--port=${port}`, "--host=127.0.0.1"], {
      env: environment,
      stdio: ["ignore", "ignore", "inherit"],
    });
    started.driverProcess = driverProcess;
    const server = `http://127.0.0.1:${port}`;
    await waitFor(
      async () => (await fetch(`${server}/status`)).ok,
      15000,
      "WebKitWebDriver ready",
    );
    const capabilities = new webdriver.Capabilities({
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    const executor = new http.Executor(new http.HttpClient(server));
    started.driver = await withTimeout(
      Promise.resolve(webdriver.WebDriver.createSession(executor, capabilities)),
      60000,
      "WebDriver session on orvik --automation",
    );
    await started.driver.manage().setTimeouts({ script: 20000 });
    started.pid = findProgram(binary, home);
    return started;
  } catch (error) {
    await stopWindow(started);
    throw error;
  }
}

// Where the program started by `startWindow` keeps its configuration.
export function configPath(started) {
  return join(started.home, ".config", "app.orvik.launcher", "orvik.json");
}

// Ends the window and everything started for it. The home folder goes too,
// unless `keepHome`: then only the processes that run with it are ended, and
// a later `startWindow({ home })` starts on what this window left.
export async function stopWindow(started, { keepHome = false } = {}) {
  if (started.driver) {
    await withTimeout(started.driver.quit(), 10000, "ending the WebDriver session").catch(() => {});
  }
  await stopChild(started.driverProcess);
  if (keepHome) await endProcessesWithHome(started.home);
  else await removeScratchHome(started.home);
  await stopChild(started.xvfb?.process);
}

// Whether a second top-level window of the program (a dialog) is on screen:
// one that is neither the main window at the origin nor a 10 × 10 leader.
export function dialogShown(display) {
  const tree = execFileSync("xwininfo", ["-root", "-children"], {
    env: { ...process.env, DISPLAY: display },
    encoding: "utf8",
    timeout: 15000,
  });
  return tree
    .split("\n")
    .some((line) => /"orvik"/.test(line) && !/\+0\+0\s/.test(line) && !/\b10x10\+/.test(line));
}

// Answers the native folder picker with `path`, typed into its location field
// (a "/" typed anywhere in the picker opens it), until `reached()` says the
// page has it. The field completes a folder's name with a selected "/" a
// moment after the typing, and Return on that opens the folder instead of
// choosing it: Delete takes the completion away first. The picker takes keys
// only once it has the focus, which the X tree does not tell, so a picker
// still open after a try is answered again, Ctrl+A first selecting what a
// lost try left in the field. (Ctrl+L is no help: it shows the recent files,
// where a typed folder is not chosen.)
export async function answerFolderPicker(display, path, reached, what = "the chosen folder") {
  await waitFor(() => dialogShown(display), 15000, "the folder picker");
  for (let attempt = 1; ; attempt++) {
    await new Promise((resolve) => setTimeout(resolve, 400));
    if (attempt > 1) typeKeys(display, "ctrl+a");
    typeKeys(display, `text:${path}`);
    await new Promise((resolve) => setTimeout(resolve, 600));
    typeKeys(display, "Delete");
    typeKeys(display, "Return");
    try {
      await waitFor(async () => (await reached()) || false, 5000, what);
      return;
    } catch (error) {
      if (attempt === 3 || !dialogShown(display)) throw error;
    }
  }
}

// Types keys into the focused window (see x_keys.py).
export function typeKeys(display, ...keys) {
  execFileSync("/usr/bin/python3", [join(HERE, "x_keys.py"), ...keys], {
    env: { ...process.env, DISPLAY: display },
    timeout: 15000,
  });
}

// Takes the keyboard focus away from the window and gives it back, as a user
// switching to another application and back does (see x_focus.py).
export function switchFocusAwayAndBack(display) {
  execFileSync("/usr/bin/python3", [join(HERE, "x_focus.py")], {
    env: { ...process.env, DISPLAY: display },
    timeout: 15000,
  });
}

// The colour of one screen pixel as "#RRGGBB". The screen is taken as PNG first:
// `import … txt:` straight from X shifts the colours.
export function pixel(display, x, y) {
  const screen = execFileSync("import", ["-window", "root", "png:-"], {
    env: { ...process.env, DISPLAY: display },
    timeout: 15000,
    maxBuffer: 64 * 1024 * 1024,
  });
  const text = execFileSync("convert", ["png:-", "-crop", `1x1+${x}+${y}`, "txt:-"], {
    input: screen,
    encoding: "utf8",
    timeout: 15000,
  });
  const match = text.match(/#([0-9A-Fa-f]{6})/);
  if (!match) throw new Error(`no colour in: ${text}`);
  return `#${match[1].toUpperCase()}`;
}

// The text on the X clipboard of `display`, byte for byte.
export function clipboardText(display) {
  return execFileSync("/usr/bin/python3", [join(HERE, "clipboard.py")], {
    env: { ...process.env, DISPLAY: display },
    encoding: "utf8",
    timeout: 15000,
  });
}
