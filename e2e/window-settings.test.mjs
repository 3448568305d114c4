// The settings dialog in the real window: the language and the theme colour
// reach the board only when applied, programs chosen through the native open
// dialog (a program and a .desktop file) are stored, the Linux subtitles come
// from this machine's PATH, and a backup exported and a different one imported
// through the native dialogs.

import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";

import webdriver from "selenium-webdriver";

import { configPath, dialogShown, startWindow, stopWindow, typeKeys } from "./harness.mjs";
import { DEFAULT_DOCUMENT, waitFor } from "./processes.mjs";

const { By } = webdriver;

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

function project(id, title) {
  return { id, title, description: "", path: `/tmp/${id}`, url: "", icon: "bot", iconColor: "blue", presets: [] };
}

describe("the settings dialog under WebKitWebDriver", { timeout: 300000 }, () => {
  let app;
  let driver;
  let scratch;
  let bin;

  const stored = () => JSON.parse(readFileSync(configPath(app), "utf8"));
  const inPage = (script, ...args) => driver.executeScript(script, ...args);
  const accent = () =>
    inPage(() => getComputedStyle(document.documentElement).getPropertyValue("--app-accent").trim().toLowerCase());
  const boardTitle = () => inPage(() => document.querySelector("h1")?.textContent ?? "");
  const dialogOpen = () => inPage(() => document.querySelector('[role="dialog"]') !== null);

  // Elements are found by what the user reads, through XPath on the page's own texts.
  const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`);
  const inDialog = (tag, text) => By.xpath(`//*[@role="dialog"]//${tag}[normalize-space()=${JSON.stringify(text)}]`);
  async function click(locator, what) {
    const element = await waitFor(async () => (await driver.findElements(locator))[0], 10000, what);
    await element.click();
  }

  async function openSettings(label) {
    await click(By.css(`button[aria-label="${label}"]`), "the settings button");
    await waitFor(dialogOpen, 10000, "the settings dialog");
  }

  async function closeSettings() {
    await click(By.xpath('//*[@role="dialog"]//button[span[normalize-space()="Close"]]'), "the dialog's close control");
    await waitFor(async () => !(await dialogOpen()), 10000, "the settings dialog closing");
  }

  async function chooseLanguage(option) {
    await click(By.id("interface-language"), "the language selector");
    await click(By.xpath(`//*[@role="option"][normalize-space()=${JSON.stringify(option)}]`), `the option ${option}`);
  }

  // Answers a native file dialog by typing into it. The dialog takes keys only
  // once it has the focus and its entry is up, which the X tree does not tell.
  async function answerFileDialog(what, ...keys) {
    await waitFor(() => dialogShown(app.xvfb.display), 15000, `the native ${what} dialog`);
    for (const key of keys) {
      await pause(400);
      typeKeys(app.xvfb.display, key);
    }
    await waitFor(() => !dialogShown(app.xvfb.display), 15000, `the native ${what} dialog closing`);
  }
  const answerOpenDialog = (path) => answerFileDialog("open", "ctrl+l", `text:${path}`, "Return");

  const rowNames = () =>
    inPage(() =>
      [...document.querySelectorAll('[data-testid="program-row"]')].map((row) =>
        [...row.querySelectorAll(".truncate")].map((element) => element.textContent),
      ),
    );

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "orvik-e2e-settings-"));
    bin = join(scratch, "bin");
    mkdirSync(bin);
    // Programs the subtitles should find: the first terminal launching looks
    // for, and one of the default editors' commands.
    for (const name of ["x-terminal-emulator", "code", "my-editor"]) {
      writeFileSync(join(bin, name), "#!/bin/sh\nexit 0\n");
      chmodSync(join(bin, name), 0o755);
    }
    const config = {
      ...DEFAULT_DOCUMENT,
      projects: [project("p1", "First project")],
    };
    app = await startWindow({ config, env: { PATH: `${bin}:${process.env.PATH}` } });
    driver = app.driver;
    await driver.wait(async () => (await boardTitle()) === "全部项目（1）", 30000, "the board did not come up with the stored project");
  });

  after(async () => {
    if (app) await stopWindow(app);
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("turns the dialog English at once and the board only on apply", async () => {
    await openSettings("设置");
    await chooseLanguage("English");
    await waitFor(async () => (await driver.findElements(inDialog("h2", "Settings"))).length > 0, 10000, "the English title");
    assert.equal(await boardTitle(), "全部项目（1）");
    assert.equal(await inPage(() => document.documentElement.lang), "zh-CN");
    assert.equal(stored().appearance.language, "zh-CN");

    await click(inDialog("button", "Apply Changes"), "Apply Changes");
    await waitFor(async () => (await boardTitle()) === "All Projects (1)", 10000, "the English board");
    assert.equal(await dialogOpen(), true);
    assert.equal(stored().appearance.language, "en-US");
    assert.equal(await inPage(() => document.documentElement.lang), "en-US");
    await closeSettings();
  });

  it("applies a picked theme colour to --app-accent and the stored appearance on save", async () => {
    assert.equal(await accent(), "#1288e8");
    await openSettings("Settings");
    await click(By.css('[role="dialog"] button[aria-label="Choose Violet background"]'), "the violet swatch");
    assert.equal(await accent(), "#1288e8");
    await click(inDialog("button", "Save"), "Save");
    await waitFor(async () => !(await dialogOpen()), 10000, "the dialog closing on save");
    await waitFor(async () => (await accent()) === "#8257f4", 10000, "the violet accent");
    assert.equal(stored().appearance.themeColor, "violet");
  });

  it("shows where this machine finds the default editors and which terminal it would start", async () => {
    await openSettings("Settings");
    await click(inDialog("button", "Editors"), "the Editors tab");
    await waitFor(async () => (await rowNames()).some(([name, path]) => name === "VS Code" && path === join(bin, "code")), 10000, "code resolved on PATH");
    assert.deepEqual(await rowNames(), [
      ["Zed", "zed"],
      ["VS Code", join(bin, "code")],
      ["Cursor", "cursor"],
    ]);
    await click(inDialog("button", "Terminals"), "the Terminals tab");
    await waitFor(async () => (await rowNames())[0]?.[1] === "x-terminal-emulator", 10000, "the system terminal subtitle");
    assert.deepEqual((await rowNames())[0], ["System default terminal", "x-terminal-emulator"]);
    await closeSettings();
  });

  it("adds editors through the native open dialog, a program and a .desktop file, and stores them on save", async () => {
    const entry = join(scratch, "fancy.desktop");
    writeFileSync(entry, `[Desktop Entry]\nType=Application\nName=Fancy Tool\nExec="${join(bin, "my-editor")}" --wait %F\n`);

    await openSettings("Settings");
    await click(inDialog("button", "Editors"), "the Editors tab");
    await click(inDialog("button", "Add"), "Add");
    await click(By.css('[data-testid="add-row"] button'), "Choose in the add row");
    await answerOpenDialog(join(bin, "my-editor"));
    await waitFor(async () => (await rowNames())[0]?.[0] === "my-editor", 10000, "the new editor listed first");
    assert.deepEqual((await rowNames())[0], ["my-editor", join(bin, "my-editor")]);

    await click(inDialog("button", "Add"), "Add");
    await click(By.css('[data-testid="add-row"] button'), "Choose in the add row");
    await answerOpenDialog(entry);
    await waitFor(async () => (await rowNames())[0]?.[0] === "Fancy Tool", 10000, "the .desktop application listed first");
    assert.deepEqual((await rowNames())[0], ["Fancy Tool", join(bin, "my-editor")]);

    await click(inDialog("button", "Save"), "Save");
    await waitFor(async () => !(await dialogOpen()), 10000, "the dialog closing on save");
    const { editors, defaultEditorId } = stored();
    assert.deepEqual(
      editors.map(({ name, command, args }) => ({ name, command, args })),
      [
        { name: "Fancy Tool", command: join(bin, "my-editor"), args: ["--wait", "{path}"] },
        { name: "my-editor", command: join(bin, "my-editor"), args: ["{path}"] },
        { name: "Zed", command: "zed", args: ["{path}"] },
        { name: "VS Code", command: "code", args: ["{path}"] },
        { name: "Cursor", command: "cursor", args: ["{path}"] },
      ],
    );
    assert.equal(defaultEditorId, "zed");
  });

  it("exports to a file, refuses a file that is no backup, and imports a real one after asking", async () => {
    const exported = join(scratch, "export.json");
    const other = join(scratch, "other.json");
    const hello = join(scratch, "hello.json");
    writeFileSync(hello, JSON.stringify({ hello: 1 }));
    writeFileSync(
      other,
      JSON.stringify({ ...DEFAULT_DOCUMENT, projects: [project("x1", "Imported one"), project("x2", "Imported two")] }, null, 2),
    );
    const configFolder = dirname(configPath(app));
    const keptCopies = () => readdirSync(configFolder).filter((name) => name.startsWith("orvik.json.before-import-"));

    await openSettings("Settings");
    await click(inDialog("button", "Backup"), "the Backup tab");
    await click(inDialog("button", "Export Config"), "Export Config");
    await answerFileDialog("save", "ctrl+a", `text:${exported}`, "Return");
    await waitFor(() => existsSync(exported), 15000, "the exported file");
    assert.deepEqual(JSON.parse(readFileSync(exported, "utf8")), stored());
    await waitFor(async () => (await driver.findElements(byText("*", "Configuration exported"))).length > 0, 10000, "the export toast");

    // A JSON file that holds none of the configuration's members replaces nothing.
    const before = readFileSync(configPath(app), "utf8");
    await click(inDialog("button", "Import Config"), "Import Config");
    await answerOpenDialog(hello);
    await waitFor(
      async () => (await driver.findElements(By.xpath('//*[@data-sonner-toast][contains(normalize-space(), "This file is not an Orvik backup")]'))).length > 0,
      10000,
      "the refusal in English",
    ).catch(async (error) => {
      throw new Error(`${error.message}; toasts: ${JSON.stringify(await inPage(() => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent)))}`);
    });
    assert.equal(readFileSync(configPath(app), "utf8"), before);
    assert.deepEqual(keptCopies(), []);
    assert.equal(await inPage(() => document.querySelector('[data-testid="import-question"]')), null);

    // A real backup: first the question, then the import.
    await click(inDialog("button", "Import Config"), "Import Config");
    await answerOpenDialog(other);
    const question = await waitFor(async () => (await driver.findElements(By.css('[data-testid="import-question"]')))[0], 10000, "the question");
    const asked = await inPage((node) => node.textContent, question);
    assert.ok(asked.includes("Importing replaces your current 1 projects, 2 categories and 5 editors"), asked);
    assert.ok(asked.includes("The backup holds 2 projects, 2 categories and 0 editors."), asked);
    assert.equal(readFileSync(configPath(app), "utf8"), before);
    await click(By.xpath('//*[@data-testid="import-question"]//button[normalize-space()="Import and replace"]'), "Import and replace");
    await waitFor(async () => !(await dialogOpen()), 15000, "the dialog closing after the import");
    // The imported file brings its own appearance, Chinese, and the toast speaks it.
    await waitFor(async () => (await boardTitle()) === "全部项目（2）", 10000, "the imported board");
    await waitFor(async () => (await driver.findElements(By.xpath('//*[@data-sonner-toast][contains(normalize-space(), "配置已导入")]'))).length > 0, 10000, "the import toast in Chinese");
    const cards = await inPage(() => [...document.querySelectorAll("article")].map((card) => card.getAttribute("aria-label")));
    assert.deepEqual(cards, ["Imported one", "Imported two"]);
    assert.deepEqual(
      stored().projects.map((entry) => entry.id),
      ["x1", "x2"],
    );
    // The replaced catalogue is kept beside, byte for byte.
    const [copy] = keptCopies();
    assert.ok(copy, "a kept copy");
    assert.equal(readFileSync(join(configFolder, copy), "utf8"), before);
  });
});
