// What the black-box tests and the window benchmark share around the real
// program: a private X server, a throw-away home folder with its environment,
// child processes and bounded waits. No dependencies beyond Node itself.

import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

// What load_config answers when there is no orvik.json yet.
export const DEFAULT_DOCUMENT = {
  projects: [],
  categories: [
    { id: "category-1", name: "分类 1" },
    { id: "category-2", name: "分类 2" },
  ],
  editors: [],
  defaultEditorId: null,
  terminals: [{ id: "system", name: "系统默认终端", kind: "system", command: "" }],
  defaultTerminalId: "system",
  terminal: { kind: "system", command: "" },
  appearance: { themeColor: "blue", interfaceFont: "geist", colorMode: "light", language: "zh-CN" },
};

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

// Xvfb picks a display number nobody uses and tells it on the given descriptor.
export function startXvfb() {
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

export function stopChild(child) {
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

// The environment that points every XDG folder into `home`, for a program
// shown on `display`.
export function homeEnvironment(home, display) {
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
  if (display) environment.DISPLAY = display;
  return environment;
}

// A new, empty home folder and its environment (see homeEnvironment).
export function scratchHome(prefix, display) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  return { home, environment: homeEnvironment(home, display) };
}

// Starts `orvik --headless` and resolves with its process once it says where
// it listens (`child.url`, `child.port`); rejects when it says the agent
// server is unavailable, exits first, or says nothing within 10 s.
export function startHeadless(environment, binary = orvikBinary()) {
  return new Promise((resolveChild, reject) => {
    const child = spawn(binary, ["--headless"], { env: environment, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    const timer = setTimeout(() => reject(new Error(`no status line within 10 s: ${stderr}`)), 10000);
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
      const listening = stderr.match(/ORVIK MCP listening on (http:\/\/127\.0\.0\.1:(\d+)\/mcp)/);
      if (listening) {
        clearTimeout(timer);
        child.url = listening[1];
        child.port = Number(listening[2]);
        resolveChild(child);
      } else if (stderr.includes("ORVIK MCP unavailable")) {
        clearTimeout(timer);
        reject(new Error(stderr.trim()));
      }
    });
    child.on("exit", (code) => reject(new Error(`orvik exited early with ${code}: ${stderr}`)));
  });
}

// Ends whatever still runs with the home folder: WebKit's web and network
// processes can outlive the program by a moment.
export async function endProcessesWithHome(home) {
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

// Ends what still runs with the home folder and removes it; a folder that
// cannot be removed is reported, not failed on, as it is only scratch.
export async function removeScratchHome(home) {
  await endProcessesWithHome(home);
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
