// What a black-box test of the window needs around the program: a private X
// server, WebKitWebDriver on a free port, a throw-away home folder, and a
// WebDriver session on `orvik --automation`. Everything started here is
// stopped by `stop()`, and every wait is bounded.

import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import webdriver from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

const HERE = dirname(fileURLToPath(import.meta.url));

export const WEBDRIVER_BINARY = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

export function orvikBinary() {
  return resolve(process.env.ORVIK_BINARY ?? join(process.env.ORVIK_BUILD_DIR ?? "build", "orvik"));
}

export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export async function waitFor(check, ms, what, interval = 100) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`${what}: not reached within ${ms} ms (last: ${String(last)})`);
    await new Promise((done) => setTimeout(done, interval));
  }
}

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

// Xvfb picks a display number nobody uses and tells it on the given descriptor.
function startXvfb() {
  return new Promise((done, fail) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let text = "";
    let errors = "";
    const timer = setTimeout(() => fail(new Error(`Xvfb did not start: ${errors}`)), 15000);
    xvfb.stderr.on("data", (chunk) => (errors += chunk));
    xvfb.on("error", (error) => {
      clearTimeout(timer);
      fail(error);
    });
    xvfb.on("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`Xvfb exited with ${code}: ${errors}`));
    });
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        xvfb.removeAllListeners("exit");
        done({ process: xvfb, display: `:${text.trim()}` });
      }
    });
  });
}

function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      done();
    }, 5000);
    child.once("exit", () => {
      clearTimeout(timer);
      done();
    });
    child.kill("SIGTERM");
  });
}

// Processes that run with this run's home folder: the program started by
// WebKitWebDriver (not our child) and WebKit's helper processes under it.
function processesWithHome(home) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const environment = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      if (!environment.includes(`HOME=${home}`)) continue;
      let exe = "";
      try {
        exe = readlinkSync(`/proc/${entry}/exe`);
      } catch {
        // a process that is ending has no executable link any more
      }
      found.push({ pid: Number(entry), exe });
    } catch {
      // the process ended while we looked, or is not ours to read
    }
  }
  return found;
}

export function findProgram(binary, home) {
  return processesWithHome(home).find((candidate) => candidate.exe === binary)?.pid;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return false;
  }
}

export async function startWindow() {
  const binary = orvikBinary();
  const home = mkdtempSync(join(tmpdir(), "orvik-window-"));
  const environment = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    // No session bus under Xvfb: GTK keeps its settings (file chooser state) in memory.
    GSETTINGS_BACKEND: "memory",
    // Software GL would otherwise keep writing a shader cache into the home
    // folder while it is being removed.
    MESA_SHADER_CACHE_DISABLE: "true",
  };
  delete environment.WAYLAND_DISPLAY;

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

// Ends whatever still runs with the home folder (WebKit's web and network
// processes can outlive the program by a moment), then removes the folder.
async function endProcessesWithHome(home) {
  for (const signal of ["SIGTERM", "SIGKILL"]) {
    const living = processesWithHome(home).filter(({ pid }) => isAlive(pid));
    if (living.length === 0) return;
    for (const { pid } of living) {
      try {
        process.kill(pid, signal);
      } catch {
        // already gone
      }
    }
    await waitFor(
      () => processesWithHome(home).every(({ pid }) => !isAlive(pid)),
      5000,
      `processes of ${home} ending on ${signal}`,
    ).catch(() => {});
  }
}

async function removeScratchHome(home) {
  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      rmSync(home, { recursive: true, force: true });
      return;
    } catch (error) {
      // Something wrote into the folder while it was being emptied: go again.
      if (Date.now() > deadline) {
        console.warn(`# could not remove ${home}: ${error.message}`);
        return;
      }
      await endProcessesWithHome(home);
      await new Promise((done) => setTimeout(done, 200));
    }
  }
}

export async function stopWindow(started) {
  if (started.driver) {
    await withTimeout(started.driver.quit(), 10000, "ending the WebDriver session").catch(() => {});
  }
  await stopChild(started.driverProcess);
  await endProcessesWithHome(started.home);
  await stopChild(started.xvfb?.process);
  await removeScratchHome(started.home);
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

// Types keys into the focused window (see x_keys.py).
export function typeKeys(display, ...keys) {
  execFileSync("/usr/bin/python3", [join(HERE, "x_keys.py"), ...keys], {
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
