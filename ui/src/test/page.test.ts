// The entry page and the files shipped beside it are embedded into the program as they are,
// so their few fixed properties are checked here rather than in a browser.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = process.env.ORVIK_UI_ROOT!;
const assets = join(uiRoot, "assets/");
const html = readFileSync(`${assets}index.html`, "utf8");
const page = new DOMParser().parseFromString(html, "text/html");
const styles = readFileSync(join(uiRoot, "src/styles/index.css"), "utf8");

describe("entry page", () => {
  it("is titled Orvik and has exactly one root element", () => {
    expect(page.title).toBe("Orvik");
    expect(page.querySelectorAll("#root")).toHaveLength(1);
    expect(page.querySelector("#root")!.childNodes).toHaveLength(0);
  });

  it("points at a 32 × 32 PNG page icon", () => {
    const icon = page.querySelector('link[rel="icon"]')!;
    expect(icon.getAttribute("sizes")).toBe("32x32");
    const png = readFileSync(`${assets}${icon.getAttribute("href")!.replace(/^\.\//, "")}`);
    expect(png.subarray(1, 4).toString("ascii")).toBe("PNG");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([32, 32]);
  });

  it("allows loading only from its own origin", () => {
    const policy = page.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute("content")!;
    const directives = new Map(policy.split(";").map((part) => {
      const [name, ...values] = part.trim().split(/\s+/);
      return [name!, values];
    }));
    expect(directives.get("default-src")).toEqual(["'self'"]);
    expect(directives.get("script-src")).toEqual(["'self'"]);
    for (const name of ["img-src", "font-src", "connect-src"]) expect(directives.get(name)).toEqual(["'self'"]);
    expect(directives.get("object-src")).toEqual(["'none'"]);
    expect(html).not.toMatch(/https?:\/\//);
  });
});

describe("web font", () => {
  const ranges = ["latin", "latin-ext", "cyrillic", "cyrillic-ext", "vietnamese"];

  it("ships the five Geist Variable files", () => {
    const files = readdirSync(`${assets}fonts`).filter((name) => name.endsWith(".woff2")).sort();
    expect(files).toEqual(ranges.map((range) => `geist-${range}-wght-normal.woff2`).sort());
  });

  it("declares each file as Geist Variable, weights 100–900, swapped in", () => {
    const faces = styles.match(/@font-face\s*{[^}]*}/g) ?? [];
    expect(faces).toHaveLength(5);
    for (const face of faces) {
      expect(face).toContain('font-family: "Geist Variable"');
      expect(face).toContain("font-weight: 100 900");
      expect(face).toContain("font-display: swap");
      expect(face).toMatch(/url\("\.\.\/\.\.\/assets\/fonts\/geist-[a-z-]+-wght-normal\.woff2"\)/);
    }
    expect(styles).not.toMatch(/https?:\/\//);
  });
});
