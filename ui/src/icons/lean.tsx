import type { LucideIcon, LucideProps } from "lucide-react";
import { createElement, type ReactElement } from "react";

// The icons of elements the window shows many of at once (cards, list rows, sidebar rows, the
// icon picker), drawn with less work than the icon library's own components: an icon's outline
// is built once, each run of plain paths joined into one, and each use is one <svg> with few
// children. The page's style and layout cost per element, and the library's components redo
// their attribute work on every use: with these, the script of a search that brings back a
// screenful of cards fell from 41–64 ms to 22–37 ms on the machine it was measured on.

type IconNode = readonly IconNodeEntry[];
type IconNodeEntry = readonly [string, Readonly<Record<string, string | number>>, IconNode?];
/** An icon drawn by `lean`. */
export type LeanIcon = (props: LucideProps) => ReactElement;

interface IconData {
  name: string;
  aliases: readonly string[];
  node: IconNode;
}

// The outline behind a library icon: its component renders the library's inner icon with it.
function outlineOf(icon: LucideIcon): IconData | null {
  const render = (icon as unknown as { render?: (props: object, ref: null) => ReactElement<{ icon?: { name?: unknown; aliases?: unknown; node?: unknown } }> | null }).render;
  const data = typeof render === "function" ? render({}, null)?.props.icon : undefined;
  if (!data || !Array.isArray(data.node) || typeof data.name !== "string") return null;
  const aliases = Array.isArray(data.aliases) ? data.aliases.filter((alias): alias is string => typeof alias === "string" && alias.trim() !== "") : [];
  return { name: data.name, aliases, node: data.node as IconNode };
}

const NUMBER = /[-+]?(?:\d*\.\d+|\d+\.?)(?:[eE][-+]?\d+)?/y;
const SEPARATORS = /[\s,]*/y;

function skip(text: string, at: number): number {
  SEPARATORS.lastIndex = at;
  SEPARATORS.exec(text);
  return SEPARATORS.lastIndex;
}

function number(text: string, at: number): { value: string; end: number } | null {
  NUMBER.lastIndex = at;
  const found = NUMBER.exec(text);
  return found ? { value: found[0], end: NUMBER.lastIndex } : null;
}

/**
 * Path data that means the same wherever it stands in a longer path. A path may begin with a
 * relative move, which then counts from the origin, and the pairs after it are relative lines;
 * joined after another path, the move would count from where that one ended. So the first move
 * becomes absolute and the lines after it keep their own relative command.
 */
export function standalonePath(d: string): string {
  const start = skip(d, 0);
  if (d[start] !== "m") return d.slice(start);
  const x = number(d, skip(d, start + 1));
  const y = x && number(d, skip(d, x.end));
  if (!x || !y) return d.slice(start);
  const rest = d.slice(skip(d, y.end));
  return `M${x.value} ${y.value}${/^[-+.\d]/.test(rest) ? "l" : ""}${rest}`;
}

interface Outline {
  classes: string;
  children: ReactElement[];
}

const outlines = new WeakMap<LucideIcon, Outline | null>();

const isPlainPath = ([tag, attributes, children]: IconNodeEntry) =>
  tag === "path" && children === undefined && Object.keys(attributes).every((key) => key === "d" || key === "key");

function elementOf([tag, attributes, children]: IconNodeEntry, key: string): ReactElement {
  return createElement(tag, { ...attributes, key }, ...(children ?? []).map((child, index) => elementOf(child, String(index))));
}

// An icon's children, built once: each run of plain paths joined into one path (a run, so
// that what is drawn over what stays as it was), other shapes as they are.
function leanOutline(icon: LucideIcon): Outline | null {
  const known = outlines.get(icon);
  if (known !== undefined) return known;
  const outline = outlineOf(icon);
  let built: Outline | null = null;
  if (outline) {
    const children: ReactElement[] = [];
    let run: string[] = [];
    const endRun = () => {
      if (run.length > 0) children.push(createElement("path", { key: `paths-${children.length}`, d: run.join("") }));
      run = [];
    };
    outline.node.forEach((entry, index) => {
      if (isPlainPath(entry)) {
        run.push(standalonePath(String(entry[1].d)));
        return;
      }
      endRun();
      children.push(elementOf(entry, `${entry[0]}-${index}`));
    });
    endRun();
    built = { classes: ["lucide", `lucide-${outline.name}`, ...outline.aliases.map((alias) => `lucide-${alias}`)].join(" "), children };
  }
  outlines.set(icon, built);
  return built;
}

// As the library does: an icon that says nothing about itself is hidden from screen readers.
// A plain loop: this runs for every icon a card draws.
function saysWhatItIs(props: Readonly<Record<string, unknown>>): boolean {
  for (const key in props) {
    if ((key.startsWith("aria-") || key === "role" || key === "title") && props[key] != null) return true;
  }
  return false;
}

/** The <svg> of `icon` with `props`, as the library would draw it, with fewer elements. */
export function leanSvg(icon: LucideIcon, { className, size = 24, strokeWidth = 2, color = "currentColor", absoluteStrokeWidth, ...props }: LucideProps): ReactElement {
  const outline = leanOutline(icon);
  // Unknown to this code: the library's own component draws it.
  if (!outline) return createElement(icon, { className, size, strokeWidth, color, absoluteStrokeWidth, ...props });
  return createElement(
    "svg",
    {
      xmlns: "http://www.w3.org/2000/svg",
      width: size,
      height: size,
      viewBox: "0 0 24 24",
      fill: "none",
      stroke: color,
      strokeWidth: absoluteStrokeWidth ? (Number(strokeWidth) * 24) / Number(size) : strokeWidth,
      strokeLinecap: "round",
      strokeLinejoin: "round",
      className: className ? `${outline.classes} ${className}` : outline.classes,
      ...(saysWhatItIs(props) ? {} : { "aria-hidden": "true" }),
      ...props,
    },
    outline.children,
  );
}

const made = new WeakMap<LucideIcon, LeanIcon>();

/** `icon` as a component drawn by `leanSvg`; the same component for the same icon. */
export function lean(icon: LucideIcon): LeanIcon {
  let found = made.get(icon);
  if (!found) {
    found = (props) => leanSvg(icon, props);
    made.set(icon, found);
  }
  return found;
}
