// The window while the core reads Git state and searches for repositories, in
// the real window driven through WebKitWebDriver. Not part of `make test`.
//
//   node bench/git_bench.mjs          (ORVIK_BUILD_DIR picks the build)
//
// It makes 200 repositories of 1,000 files and a tree of 50,000 folders
// holding 300 repositories (with the git program), opens the window on a
// catalogue of the 200, and from inside the page runs:
//   - git_status for all 200 folders with nothing cached, then again;
//   - scan_repositories over the 50,000 folders, with its progress events.
// Meanwhile the page records the gap between animation frames (the longest
// gap bounds the longest task on the page's thread) and asks the core for
// its agent status every 20 ms (the longest round trip bounds the longest
// task on the window's own thread, where commands are answered).
// build/bench/git_bench measures the same work without the window.

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { startWindow, stopWindow } from "../e2e/harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "../e2e/processes.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
process.env.ORVIK_BINARY ??= join(ROOT, process.env.ORVIK_BUILD_DIR ?? "build", "orvik");

const MAKE_FIXTURES = String.raw`
import os, subprocess, sys, time
root = sys.argv[1]
env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=root)
git = ["git", "-c", "user.name=Bench", "-c", "user.email=bench@orvik.invalid", "-c", "init.defaultBranch=main", "-c", "commit.gpgsign=false"]
repos = []
for r in range(200):
    repo = f"{root}/repos/repo{r}"
    for m in range(20):
        os.makedirs(f"{repo}/module{m}")
        for f in range(50):
            with open(f"{repo}/module{m}/file{f}.txt", "w") as out:
                out.write(f"repository {r}, file {f}\n")
    repos.append(repo)
# Files a good second older than their index, as in a repository that has been worked in.
time.sleep(1.1)
for repo in repos:
    subprocess.run(git + ["-C", repo, "init", "-q"], check=True, env=env)
    subprocess.run(git + ["-C", repo, "add", "-A"], check=True, env=env)
    subprocess.run(git + ["-C", repo, "commit", "-q", "-m", "first"], check=True, env=env)
made = 0
for a in range(50):
    for b in range(20):
        for c in range(50):
            folder = f"{root}/tree/group{a}/team{b}/project{c}"
            os.makedirs(folder)
            if made % 167 == 0:
                subprocess.run(git + ["-C", folder, "init", "-q"], check=True, env=env)
            made += 1
`;

function catalogue(root) {
  return {
    ...DEFAULT_DOCUMENT,
    projects: Array.from({ length: 200 }, (_, i) => ({
      id: `repo-${i}`,
      title: `repo-${i}`,
      description: `Repository ${i} of the benchmark`,
      path: join(root, "repos", `repo${i}`),
      url: "",
      icon: null,
      iconColor: null,
      editorId: null,
      categoryId: null,
      presets: [{ id: `s-${i}`, name: "Start", command: "./start.sh" }],
      defaultPresetId: `s-${i}`,
    })),
  };
}

// Starts the frame and round-trip recorders, then the work of `kind` ("status" or "scan").
async function measure(driver, name, kind, args) {
  await driver.executeScript(
    (kind, args) => {
      const record = { frames: [], trips: [], done: false, duration: 0, events: 0 };
      window.__measure = record;
      let last = performance.now();
      const frame = (now) => {
        record.frames.push(now - last);
        last = now;
        if (!record.done) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const ping = () => {
        if (record.done) return;
        const sent = performance.now();
        window.__ORVIK__.invoke("get_mcp_status").then(() => {
          record.trips.push(performance.now() - sent);
          setTimeout(ping, 20);
        });
      };
      ping();
      const bridge = window.__ORVIK__;
      let work;
      if (kind === "status") {
        work = bridge.invoke("git_status", { paths: args.paths }).then((answer) => {
          if (answer.length !== args.paths.length) throw new Error(`answers: ${answer.length}`);
        });
      } else {
        const stop = bridge.listen("orvik://repo-scan", () => {
          record.events += 1;
        });
        work = bridge.invoke("scan_repositories", { root: args.root, scanId: "bench" }).then((answer) => {
          stop();
          if (answer.repositories.length !== 300) throw new Error(`repositories: ${answer.repositories.length}`);
        });
      }
      const started = performance.now();
      work.then(
        () => {
          record.duration = performance.now() - started;
          record.done = true;
        },
        (error) => {
          record.error = String(error);
          record.done = true;
        },
      );
    },
    kind,
    args,
  );
  const record = await waitFor(() => driver.executeScript(() => (window.__measure.done ? window.__measure : undefined)), 600000, name, 250);
  if (record.error) throw new Error(`${name}: ${record.error}`);
  const frames = record.frames.slice(1);
  return {
    name,
    duration: record.duration,
    longestFrame: Math.max(...frames),
    framesOver50: frames.filter((gap) => gap > 50).length,
    frames: frames.length,
    longestTrip: Math.max(...record.trips),
    trips: record.trips.length,
    events: record.events,
  };
}

const scratch = mkdtempSync(join(tmpdir(), "orvik-git-window-bench-"));
let app;
try {
  console.error("making 200 repositories of 1,000 files and 50,000 folders with 300 repositories…");
  execFileSync("python3", ["-c", MAKE_FIXTURES, scratch], { stdio: "inherit" });
  const config = catalogue(scratch);
  app = await startWindow({ config });
  const driver = app.driver;
  await waitFor(async () => (await driver.executeScript(() => document.querySelectorAll("article [data-git-branch]").length)) > 0, 60000, "cards with Git state");
  const paths = config.projects.map((project) => project.path);
  // The cards on screen (a handful of the 200) were asked about when the window opened; the
  // first call reads every other repository from scratch.
  const results = [
    await measure(driver, "git_status, 200 repositories, first", "status", { paths }),
    await measure(driver, "git_status, 200 repositories, again", "status", { paths }),
    await measure(driver, "scan_repositories, 50,000 folders", "scan", { root: join(scratch, "tree") }),
  ];
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log("| run | duration | longest frame gap (page) | frames over 50 ms | longest core round trip (window thread) | progress events |");
  console.log("| --- | --- | --- | --- | --- | --- |");
  for (const r of results) {
    console.log(`| ${r.name} | ${ms(r.duration)} | ${ms(r.longestFrame)} (${r.frames} frames) | ${r.framesOver50} | ${ms(r.longestTrip)} (${r.trips} trips) | ${r.events} |`);
  }
  console.log("bar: no task over 50 ms on either thread while the core works");
} finally {
  if (app) await stopWindow(app);
  rmSync(scratch, { recursive: true, force: true });
}
