// Start time and idle memory of the window, side by side with WebKitGTK's own
// MiniBrowser showing the same interface bundle. Not part of `make test`.
//
//   node bench/window_bench.mjs [runs]      (ORVIK_BUILD_DIR picks the build, default build)
//
// Start time: from spawning the program to the page's first load of the
// configuration. For Orvik that is the core reading orvik.json: the file is
// written with its access time set before its modification time, so the
// kernel (relatime) stamps the first read and we read that stamp afterwards.
// For MiniBrowser the bundle is served over HTTP with a small stand-in for
// window.__ORVIK__ whose load_config fetches the same document from this
// script, which notes the time of that request. Both pages run the same
// bundle down the same desktop code path.
//
// Memory: once the page has loaded its configuration and the window has been
// idle for a while, the resident set (and the proportional set, which counts
// shared libraries once) of the program and all its descendants
// (WebKitWebProcess, WebKitNetworkProcess).

import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, readdirSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { extname, join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

import {
  DEFAULT_DOCUMENT,
  removeScratchHome,
  scratchHome,
  startXvfb,
  stopChild,
  waitFor,
} from "../e2e/processes.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const ORVIK = resolve(ROOT, process.env.ORVIK_BUILD_DIR ?? "build", "orvik");
const MINIBROWSER = process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const DIST = join(ROOT, "ui", "dist");
const RUNS = Number(process.argv[2] ?? 7);
const PROJECTS = 200;
const IDLE_MS = 4000;
const LIMIT_MS = 30000;
// Start times are read to a few milliseconds.
const POLL_MS = 5;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function configDocument() {
  const projects = Array.from({ length: PROJECTS }, (_, i) => ({
    id: `bench-${i}`,
    title: `Project ${i}`,
    description: `Benchmark project number ${i}`,
    path: `/tmp/orvik-bench/project-${i}`,
    url: "",
    icon: "bot",
    iconColor: "blue",
    editorId: null,
    categoryId: i % 2 ? "category-1" : "category-2",
    presets: [{ id: `preset-${i}`, name: "Start", command: "./start.sh" }],
    defaultPresetId: `preset-${i}`,
  }));
  return { ...DEFAULT_DOCUMENT, projects };
}

// The stand-in bridge for MiniBrowser: the page takes the desktop path, and
// its first load_config is reported to this script.
const SHIM = `(() => {
  const answers = { list_installed_font_families: [], filter_dirs: [] };
  window.__ORVIK__ = {
    invoke(command) {
      if (command === "load_config") return fetch("/__load_config").then((r) => r.json());
      if (command === "get_mcp_status") return Promise.resolve({ name: "ORVIK MCP", available: false, address: "", url: "", configJson: {}, error: null });
      return Promise.resolve(command in answers ? answers[command] : null);
    },
    shell(service) { return Promise.resolve(service === "app.version" ? "1.0.0" : null); },
    listen() { return () => {}; },
  };
})();`;

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

function startBundleServer(documentText) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    if (path === "/__load_config") {
      server.firstLoad ??= performance.now();
      response.writeHead(200, { "content-type": "application/json" });
      response.end(documentText);
      return;
    }
    if (path === "/__bench_shim.js") {
      response.writeHead(200, { "content-type": TYPES[".js"] });
      response.end(SHIM);
      return;
    }
    const file = join(DIST, path === "/" ? "index.html" : path);
    if (!file.startsWith(DIST)) {
      response.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    if (file.endsWith("index.html")) {
      body = body.toString().replace("<head>", '<head><script src="/__bench_shim.js"></script>');
    }
    response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

function children() {
  const map = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!map.has(parent)) map.set(parent, []);
      map.get(parent).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return map;
}

function treeMemory(root) {
  const tree = children();
  const pids = [];
  const walk = (pid) => {
    pids.push(pid);
    for (const child of tree.get(pid) ?? []) walk(child);
  };
  walk(root);
  let rss = 0;
  let pss = 0;
  const names = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(rollup.match(/^Rss:\s+(\d+)/m)[1]);
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
      names.push(readFileSync(`/proc/${pid}/comm`, "utf8").trim());
    } catch {
      // ended meanwhile
    }
  }
  return { rssKiB: rss, pssKiB: pss, processes: names };
}

async function runOrvik(display, documentText) {
  const { home, environment } = scratchHome("orvik-bench-", display);
  const folder = join(home, ".config", "app.orvik.launcher");
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "orvik.json");
  writeFileSync(file, documentText);
  // Access time well before modification time: the first read moves it.
  const written = statSync(file);
  utimesSync(file, new Date(written.mtimeMs - 60000), written.mtime);
  const before = statSync(file).atimeMs;
  const startWall = Date.now();
  const child = spawn(ORVIK, [], { env: environment, stdio: "ignore" });
  try {
    const readAt = await waitFor(
      () => {
        const atime = statSync(file).atimeMs;
        return atime !== before ? atime : undefined;
      },
      LIMIT_MS,
      "Orvik's first load_config",
      POLL_MS,
    );
    await sleep(IDLE_MS);
    return { startMs: readAt - startWall, ...treeMemory(child.pid) };
  } finally {
    await stopChild(child);
    await removeScratchHome(home);
  }
}

async function runMiniBrowser(display, documentText) {
  const { home, environment } = scratchHome("orvik-bench-mini-", display);
  const server = await startBundleServer(documentText);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const start = performance.now();
  const child = spawn(MINIBROWSER, [url], { env: environment, stdio: "ignore" });
  try {
    const loadedAt = await waitFor(() => server.firstLoad, LIMIT_MS, "MiniBrowser's first load_config", POLL_MS);
    await sleep(IDLE_MS);
    return { startMs: loadedAt - start, ...treeMemory(child.pid) };
  } finally {
    await stopChild(child);
    server.close();
    await removeScratchHome(home);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const documentText = JSON.stringify(configDocument(), null, 2);
  const xvfb = await startXvfb();
  const results = { orvik: [], miniBrowser: [] };
  try {
    // One unmeasured run each warms the page cache for both.
    await runOrvik(xvfb.display, documentText);
    await runMiniBrowser(xvfb.display, documentText);
    for (let run = 0; run < RUNS; ++run) {
      results.orvik.push(await runOrvik(xvfb.display, documentText));
      results.miniBrowser.push(await runMiniBrowser(xvfb.display, documentText));
      const o = results.orvik.at(-1);
      const m = results.miniBrowser.at(-1);
      console.error(
        `run ${run + 1}/${RUNS}: orvik ${o.startMs.toFixed(0)} ms ${o.pssKiB} KiB PSS; ` +
          `MiniBrowser ${m.startMs.toFixed(0)} ms ${m.pssKiB} KiB PSS`,
      );
    }
  } finally {
    await stopChild(xvfb.process);
  }
  const summary = {};
  for (const [name, runs] of Object.entries(results)) {
    summary[name] = {
      startMsMedian: median(runs.map((r) => r.startMs)),
      rssKiBMedian: median(runs.map((r) => r.rssKiB)),
      pssKiBMedian: median(runs.map((r) => r.pssKiB)),
      processes: runs[0].processes,
    };
  }
  summary.ratio = {
    start: summary.orvik.startMsMedian / summary.miniBrowser.startMsMedian,
    rss: summary.orvik.rssKiBMedian / summary.miniBrowser.rssKiBMedian,
    pss: summary.orvik.pssKiBMedian / summary.miniBrowser.pssKiBMedian,
  };
  summary.runs = RUNS;
  summary.projects = PROJECTS;
  console.log(JSON.stringify(summary, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
