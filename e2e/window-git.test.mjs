// Git on the board in the real window: the branch, the change dot and the
// distance to the upstream on cards of repositories made here with the git
// program, and the import of every repository under a folder through the
// native folder picker: one save for all of them, and a cancelled search that
// leaves the configuration alone. With ORVIK_SCREENSHOTS set to a folder, the
// page is photographed there at each step worth looking at.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, watch, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { answerFolderPicker, configPath, startWindow, stopWindow } from "./harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "./processes.mjs";

const { By } = webdriver;

function git(dir, ...args) {
  return execFileSync(
    "git",
    ["-c", "user.name=Orvik Test", "-c", "user.email=test@orvik.invalid", "-c", "init.defaultBranch=main", "-c", "commit.gpgsign=false", "-C", dir, ...args],
    { encoding: "utf8", env: { ...process.env, GIT_CONFIG_NOSYSTEM: "1", HOME: dir } },
  ).trim();
}

// A repository at `dir` with one commit.
function repository(dir) {
  mkdirSync(dir, { recursive: true });
  git(dir, "init", "-q");
  writeFileSync(join(dir, "README.md"), "hello\n");
  git(dir, "add", "README.md");
  git(dir, "commit", "-q", "-m", "first");
  return dir;
}

function commit(dir, name) {
  writeFileSync(join(dir, name), `${name}\n`);
  git(dir, "add", name);
  git(dir, "commit", "-q", "-m", name);
}

describe("Git on the board in the real window", { timeout: 300000 }, () => {
  let app;
  let driver;
  let scratch;
  const folders = {};

  const textOf = (element) => driver.executeScript((node) => node.textContent, element);
  const toasts = () => driver.executeScript(() => [...document.querySelectorAll("[data-sonner-toast]")].map((toast) => toast.textContent));
  const stored = () => JSON.parse(readFileSync(configPath(app), "utf8"));
  const buttonByText = (text) =>
    waitFor(async () => (await driver.findElements(By.xpath(`//button[normalize-space()="${text}"]`)))[0], 15000, `button ${text}`);
  const importDialog = () => driver.findElements(By.css("[data-repo-import]"));
  // The X screen, as a person sees it (WebDriver's own screenshot does not answer on this page).
  const screenshot = (name) => {
    if (!process.env.ORVIK_SCREENSHOTS) return;
    mkdirSync(process.env.ORVIK_SCREENSHOTS, { recursive: true });
    execFileSync("import", ["-window", "root", join(process.env.ORVIK_SCREENSHOTS, name)], {
      env: { ...process.env, DISPLAY: app.xvfb.display },
      timeout: 15000,
    });
  };

  // Opens the import through the header button and answers the native folder picker.
  async function importFrom(folder) {
    await (await buttonByText("从文件夹导入仓库…")).click();
    await answerFolderPicker(app.xvfb.display, folder, async () => (await importDialog()).length > 0, "the import dialog");
  }

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-git-"));

    // Cards: a modified repository on a feature branch, a clone ahead of and behind its
    // origin, a detached head and a folder that is no repository.
    folders.core = repository(join(scratch, "cards", "orvik-core"));
    git(folders.core, "checkout", "-q", "-b", "feature/git-state-on-cards");
    writeFileSync(join(folders.core, "README.md"), "edited\n");

    const origin = repository(join(scratch, "origin"));
    folders.site = join(scratch, "cards", "website");
    git(scratch, "clone", "-q", origin, folders.site);
    commit(origin, "upstream.txt");
    git(folders.site, "fetch", "-q");
    commit(folders.site, "one.txt");
    commit(folders.site, "two.txt");

    folders.docs = repository(join(scratch, "cards", "docs"));
    commit(folders.docs, "second.txt");
    git(folders.docs, "checkout", "-q", "--detach", "HEAD~1");
    folders.notes = join(scratch, "cards", "notes");
    mkdirSync(folders.notes, { recursive: true });

    // Three repositories to import, one of them a project already.
    folders.import = join(scratch, "import");
    for (const name of ["alpha", "beta", "gamma"]) repository(join(folders.import, name));
    mkdirSync(join(folders.import, "plain", "folder"), { recursive: true });

    // A search that takes seconds: many folders inside a repository whose long ignore file
    // is matched against each of them.
    folders.slow = join(scratch, "slow");
    repository(folders.slow);
    const patterns = Array.from({ length: 6000 }, (_, index) => `nothing-matches-${index}-*/`).join("\n");
    writeFileSync(join(folders.slow, ".gitignore"), `${patterns}\n`);
    execFileSync("python3", [
      "-c",
      "import os,sys\nfor a in range(30):\n for b in range(30):\n  for c in range(20): os.makedirs(f'{sys.argv[1]}/g{a}/t{b}/p{c}')",
      folders.slow,
    ]);

    const card = (id, title, path) => ({
      id,
      title,
      description: `${title} project`,
      path,
      url: "",
      icon: "code",
      iconColor: "violet",
      editorId: null,
      categoryId: "category-1",
      presets: [],
    });
    app = await startWindow({
      config: {
        ...DEFAULT_DOCUMENT,
        projects: [
          card("core", "orvik-core", folders.core),
          card("site", "website", folders.site),
          card("docs", "docs", folders.docs),
          card("notes", "notes", folders.notes),
          card("gamma", "gamma", join(folders.import, "gamma")),
        ],
      },
    });
    driver = app.driver;
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("shows the branch and the change dot on the card of a modified repository", async () => {
    const badge = (title) => driver.findElements(By.css(`article[aria-label="${title}"] [data-git-branch]`));
    await waitFor(async () => (await badge("orvik-core")).length > 0, 20000, "the Git state of orvik-core");
    const [core] = await badge("orvik-core");
    assert.equal(await core.getAttribute("data-git-branch"), "feature/git-state-on-cards");
    assert.equal(await core.getAttribute("data-git-changes"), "changed");
    assert.equal((await core.findElements(By.css("[data-git-dot]"))).length, 1);

    await waitFor(async () => (await badge("website")).length > 0 && (await badge("docs")).length > 0, 20000, "the other cards");
    const [site] = await badge("website");
    assert.equal(await site.getAttribute("data-git-changes"), "clean");
    assert.equal(await textOf(site), "main↑2↓1");
    const [docs] = await badge("docs");
    assert.equal(await docs.getAttribute("data-git-branch"), git(folders.docs, "rev-parse", "--short", "HEAD"));
    assert.equal((await badge("notes")).length, 0);
    screenshot("git-cards.png");
  });

  it("imports the two new repositories of a folder in one save, into the selected category", async () => {
    await (await waitFor(async () => (await driver.findElements(By.css("nav button")))[1], 10000, "the 分类 1 row")).click();
    await importFrom(folders.import);
    const rows = () =>
      driver.executeScript(() =>
        [...document.querySelectorAll("[data-repository]")].map((row) => {
          const box = row.querySelector("input");
          return `${row.getAttribute("data-repository").split("/").pop()} ${box.checked ? "[x]" : "[ ]"}${box.disabled ? " disabled" : ""}`;
        }),
      );
    await waitFor(async () => (await rows()).length === 3, 20000, "the repositories found");
    assert.deepEqual(await rows(), ["alpha [x]", "beta [x]", "gamma [ ] disabled"]);
    screenshot("import-list.png");

    const before = stored();
    const saves = [];
    const watcher = watch(join(configPath(app), ".."), (type, name) => {
      if (name === "orvik.json" && type === "rename") saves.push(Date.now());
    });
    try {
      await (await buttonByText("导入所选（2）")).click();
      await waitFor(async () => (await importDialog()).length === 0, 15000, "the dialog closing");
      await waitFor(async () => (await toasts()).some((text) => text.includes("已导入 2 个项目")), 10000, "the import toast");
      await waitFor(() => stored().projects.length === before.projects.length + 2, 10000, "the saved projects");
      // Anything a second save would have written has arrived by now.
      await new Promise((done) => setTimeout(done, 1000));
    } finally {
      watcher.close();
    }
    assert.equal(saves.length, 1, "one save for both projects");

    const added = stored().projects.slice(before.projects.length);
    assert.deepEqual(
      added.map(({ id, ...rest }) => rest),
      ["alpha", "beta"].map((name) => ({
        title: name,
        description: "",
        path: join(folders.import, name),
        url: "",
        icon: "bot",
        iconColor: "blue",
        editorId: null,
        categoryId: "category-1",
        presets: [],
        defaultPresetId: null,
      })),
    );
    for (const { id } of added) assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await driver.findElement(By.css('article[aria-label="alpha"]'));
  });

  it("stops a slow search when cancelled and leaves the configuration untouched", async () => {
    const before = readFileSync(configPath(app), "utf8");
    // The previous import's toast may still be showing; only a new one would count.
    const importedToasts = async () => (await toasts()).filter((text) => text.includes("已导入")).length;
    const importedBefore = await importedToasts();
    await importFrom(folders.slow);
    const progress = () =>
      driver.executeScript(() => document.querySelector('[data-repo-import] [role="progressbar"]')?.getAttribute("aria-valuenow") ?? null);
    await waitFor(async () => Number(await progress()) > 0, 20000, "the search's progress");
    screenshot("import-progress.png");
    assert.notEqual(await progress(), null, "still searching when cancelled");
    await (await buttonByText("取消")).click();
    await waitFor(async () => (await importDialog()).length === 0, 10000, "the dialog closing");

    await new Promise((done) => setTimeout(done, 1500));
    assert.equal(readFileSync(configPath(app), "utf8"), before);
    assert.ok((await importedToasts()) <= importedBefore, "no import was reported");
  });
});
