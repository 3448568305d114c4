import { ICON_NAMES, type IconName } from "./catalog";

export interface IconEntry {
  name: IconName;
  label: string;
  position: number;
}

// Labels that keep two capitals instead of the usual one per word.
const LABEL_EXCEPTIONS: Readonly<Partial<Record<IconName, string>>> = {
  "arrow-down-az": "Arrow Down AZ",
  "arrow-down-za": "Arrow Down ZA",
  "arrow-up-az": "Arrow Up AZ",
  "arrow-up-za": "Arrow Up ZA",
};

/** "arrow-down01" reads "Arrow Down01": each hyphen-separated piece capitalised. */
export function iconLabel(name: IconName): string {
  return (
    LABEL_EXCEPTIONS[name] ??
    name
      .split("-")
      .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1))
      .join(" ")
  );
}

export const ICON_COUNT = ICON_NAMES.length;

export const ICON_ENTRIES: readonly IconEntry[] = ICON_NAMES.map((name, position) => ({
  name,
  label: iconLabel(name),
  position,
}));

const ENTRY_BY_NAME: ReadonlyMap<string, IconEntry> = new Map(ICON_ENTRIES.map((entry) => [entry.name, entry]));

// Names older configurations may still hold. A stored "terminal" is not among them: it is an
// entry of its own and shows the terminal glyph, so what the picker ticks is what the card shows.
export const LEGACY_ICON_NAMES: Readonly<Record<string, IconName>> = {
  audio: "audio-lines",
};

/** The entry a stored `icon` names (case matters), or undefined for none or an unknown name. */
export function findIcon(stored: string | null | undefined): IconEntry | undefined {
  if (!stored) return undefined;
  const name = Object.hasOwn(LEGACY_ICON_NAMES, stored) ? LEGACY_ICON_NAMES[stored]! : stored;
  return ENTRY_BY_NAME.get(name);
}

export function iconAt(position: number): IconEntry {
  return ICON_ENTRIES[position]!;
}

/** Entries whose label or stored name contains the filter text, in catalogue order. */
export function filterIcons(filter: string): IconEntry[] {
  const needle = filter.trim().toLowerCase();
  if (needle === "") return [...ICON_ENTRIES];
  return ICON_ENTRIES.filter((entry) => entry.label.toLowerCase().includes(needle) || entry.name.includes(needle));
}
