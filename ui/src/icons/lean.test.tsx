import { CodeXmlIcon, PinIcon, SlidersHorizontalIcon, type LucideIcon, type LucideProps } from "lucide-react";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { GLYPHS } from "./glyphs";
import { lean, leanSvg, standalonePath } from "./lean";

// What a path draws, in absolute terms: each command with its coordinates counted from the
// origin, so that two path texts compare by their geometry rather than their spelling.
const ARITY: Record<string, number> = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, T: 2, A: 7, Z: 0 };
function absolute(d: string): string[] {
  const out: string[] = [];
  const token = /\s*,?\s*([MLHVCSQTAZmlhvcsqtaz]|[-+]?(?:\d*\.\d+|\d+\.?)(?:[eE][-+]?\d+)?)/y;
  let at = 0;
  const next = (): string | null => {
    token.lastIndex = at;
    const found = token.exec(d);
    if (!found) return null;
    at = token.lastIndex;
    return found[1]!;
  };
  // Arc flags may be written without separators ("011"): one character each.
  const flag = (): string => {
    while (d[at] === " " || d[at] === ",") at += 1;
    return d[at++]!;
  };
  let x = 0;
  let y = 0;
  let startX = 0;
  let startY = 0;
  let command = "";
  const fixed = (value: number) => String(Math.round(value * 1e6) / 1e6);
  for (;;) {
    const save = at;
    const word = next();
    if (word === null) break;
    if (/[a-z]/i.test(word)) command = word;
    else at = save;
    const upper = command.toUpperCase();
    const relative = command !== upper;
    if (upper === "Z") {
      out.push("Z");
      x = startX;
      y = startY;
      continue;
    }
    const values: number[] = [];
    for (let index = 0; index < ARITY[upper]!; index += 1) values.push(Number(upper === "A" && (index === 3 || index === 4) ? flag() : next()));
    if (upper === "H") x = (relative ? x : 0) + values[0]!;
    else if (upper === "V") y = (relative ? y : 0) + values[0]!;
    else {
      for (let index = upper === "A" ? 5 : 0; index < values.length; index += 2) {
        values[index] = values[index]! + (relative ? x : 0);
        values[index + 1] = values[index + 1]! + (relative ? y : 0);
      }
      x = values[values.length - 2]!;
      y = values[values.length - 1]!;
    }
    out.push(`${upper === "H" || upper === "V" ? "L" : upper} ${upper === "H" || upper === "V" ? `${fixed(x)} ${fixed(y)}` : values.map(fixed).join(" ")}`);
    if (upper === "M") {
      startX = x;
      startY = y;
      // Pairs after a move are lines of the same kind.
      command = relative ? "l" : "L";
    }
  }
  return out;
}

const parse = (markup: string) => new DOMParser().parseFromString(markup, "image/svg+xml").documentElement;
const attributes = (element: Element) => Object.fromEntries([...element.attributes].map((attribute) => [attribute.name, attribute.value]));
const isPlainPath = (element: Element) => element.tagName === "path" && element.getAttributeNames().every((name) => name === "d");

/**
 * The library's drawing of `icon` and the lean one, each as its root's attributes and its
 * children in order: a run of plain paths as the geometry they draw together, any other
 * element as its markup.
 */
function both(icon: LucideIcon, props: LucideProps) {
  const shape = (svg: Element) => {
    const children: string[] = [];
    let run: string[] | null = null;
    for (const child of svg.children) {
      if (isPlainPath(child)) {
        if (!run) {
          run = [];
          children.push("");
        }
        run.push(...absolute(child.getAttribute("d")!));
        children[children.length - 1] = run.join(" ");
      } else {
        run = null;
        children.push(child.outerHTML);
      }
    }
    return { root: attributes(svg), children, count: svg.children.length };
  };
  return {
    library: shape(parse(renderToStaticMarkup(createElement(icon, props)))),
    leaner: shape(parse(renderToStaticMarkup(leanSvg(icon, props)))),
  };
}

describe("standalonePath", () => {
  it.each([
    ["M10 5H3", "M10 5H3"],
    ["m18 16 4-4-4-4", "M18 16l4-4-4-4"],
    ["m6 8-4 4 4 4", "M6 8l-4 4 4 4"],
    ["m14.5 4-5 16", "M14.5 4l-5 16"],
    ["m.5.5 1 1", "M.5 .5l1 1"],
    ["m2-2h4", "M2 -2h4"],
    ["m2 2", "M2 2"],
    ["  m1e1,2 3 4z", "M1e1 2l3 4z"],
  ])("%s draws the same anywhere as %s", (d, expected) => {
    expect(standalonePath(d)).toBe(expected);
  });
});

describe("lean icons", () => {
  it("draw every icon of the catalogue as the library does, with its plain paths joined into one", () => {
    const differing: string[] = [];
    let fewer = 0;
    for (const [name, icon] of Object.entries(GLYPHS)) {
      const { library, leaner } = both(icon, { className: "size-4", "aria-hidden": "true", strokeWidth: 2 });
      if (JSON.stringify(leaner) !== JSON.stringify({ ...library, count: library.children.length })) differing.push(name);
      if (leaner.count < library.count) fewer += 1;
    }
    // Most icons have several plain paths in a row.
    expect(fewer).toBeGreaterThan(1000);
    expect(differing).toEqual([]);
  });

  it.each<[string, LucideProps]>([
    ["no props", {}],
    ["a name instead of hiding", { "aria-label": "Pinned", role: "img" }],
    ["size, stroke and colour", { size: 14, strokeWidth: 2.25, color: "red", className: "rotate-45" }],
    ["a stroke that keeps its width", { size: 12, absoluteStrokeWidth: true }],
    ["data attributes", { "data-icon": "pin" } as LucideProps],
  ])("keep the library's attributes: %s", (_, props) => {
    const { library, leaner } = both(PinIcon, props);
    expect(leaner.root).toEqual(library.root);
  });

  it("are drawn lean, not by the library's fallback", () => {
    // Nine paths in the library, one here; relative moves joined as absolute ones.
    expect(parse(renderToStaticMarkup(createElement(lean(SlidersHorizontalIcon)))).children).toHaveLength(1);
    expect(parse(renderToStaticMarkup(createElement(lean(CodeXmlIcon)))).children[0]!.getAttribute("d")).toBe("M18 16l4-4-4-4M6 8l-4 4 4 4M14.5 4l-5 16");
    expect(lean(PinIcon)).toBe(lean(PinIcon));
  });
});
